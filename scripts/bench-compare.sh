#!/usr/bin/env bash
# Nodes per second of two builds of the quor tool, run in turns on the same machine:
#   scripts/bench-compare.sh OLD_QUOR NEW_QUOR [RUNS]
# Prints each build's median over RUNS runs (default 9) of the speed bench reports (nodes per
# second of wall time) and of the nodes per second of the processor time the run used, which a
# busy machine disturbs less, and the ratios new / old. The two node counts must agree: a
# change that alters the search shows here as well.
set -euo pipefail
TMPDIR_BENCH="$(mktemp -d)"
trap 'rm -rf "$TMPDIR_BENCH"' EXIT
old="$1" new="$2" runs="${3:-9}"
declare -a old_wall new_wall old_cpu new_cpu
field() { awk -v name="$1" '{ for (i = 1; i < NF; i++) if ($i == name) print $(i + 1) }'; }
TIMEFORMAT=%U
for ((i = 0; i < runs; i++)); do
  for build in old new; do
    quor="${!build}"
    { seconds="$( { time "$quor" bench >"$TMPDIR_BENCH/out"; } 2>&1 )"; } 2>/dev/null
    line="$(tail -1 "$TMPDIR_BENCH/out")"
    count="$(field nodes <<<"$line")"
    [ -n "${first_count:-}" ] || first_count="$count"
    if [ "$count" != "$first_count" ]; then
      echo "node counts differ: $first_count and $count ($quor)" >&2
      exit 1
    fi
    wall="$(field nps <<<"$line")"
    cpu="$(awk -v n="$count" -v s="$seconds" 'BEGIN { printf "%.0f", n / s }')"
    if [ "$build" = old ]; then old_wall+=("$wall") old_cpu+=("$cpu"); else new_wall+=("$wall") new_cpu+=("$cpu"); fi
  done
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
report() {
  local what="$1" a="$2" b="$3"
  awk -v w="$what" -v a="$a" -v b="$b" -v r="$runs" \
    'BEGIN { printf "%-22s old %9d  new %9d  ratio %.3f  (medians of %d)\n", w, a, b, b / a, r }'
}
echo "nodes $first_count"
report "nodes/s (wall)" "$(median "${old_wall[@]}")" "$(median "${new_wall[@]}")"
report "nodes/s (processor)" "$(median "${old_cpu[@]}")" "$(median "${new_cpu[@]}")"
