#!/usr/bin/env bash
# Submits a database build to Slurm: the job graph of `quor dbgen --plan` becomes one job array
# per level of the graph, each array waiting (afterok) for the one before it, and every task
# running `quor dbgen FOLDER ... --job NAME` for one job of its level. FOLDER must be shared by
# every node that runs a task.
#
# Usage: scripts/slurm-dbgen.sh QUOR FOLDER [dbgen options: --pieces N, --material BKWK]
#        [--cpus C] [--wait] [-- extra sbatch options]
# Prints the id of the last array; with --wait it returns when the build is done, with its
# exit status.
set -euo pipefail

quor="$(realpath "$1")"
folder="$(realpath -m "$2")"
shift 2
dbgen=()
cpus=8
wait=0
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus) cpus="$2"; shift 2 ;;
    --wait) wait=1; shift ;;
    --) shift; extra=("$@"); break ;;
    *) dbgen+=("$1"); shift ;;
  esac
done

mkdir -p "$folder/slurm"
plan="$folder/slurm/plan.tsv"
"$quor" dbgen "$folder" "${dbgen[@]}" --plan >"$plan"

# Columns: job, level, name, after, memory_bytes, reads, writes.
levels=$(awk -F'\t' '!/^#/ { if ($2 + 1 > n) n = $2 + 1 } END { print n + 0 }' "$plan")
previous=""
for ((level = 0; level < levels; level++)); do
  list="$folder/slurm/level-$level.txt"
  awk -F'\t' -v l="$level" '!/^#/ && $2 == l { print $3 }' "$plan" >"$list"
  count=$(wc -l <"$list")
  [ "$count" -gt 0 ] || continue
  # The memory of the level's largest job, in megabytes, with room for the program itself.
  megabytes=$(awk -F'\t' -v l="$level" '!/^#/ && $2 == l { if ($5 > m) m = $5 } END { printf "%d", m / 1e6 + 256 }' "$plan")
  dependency=()
  [ -n "$previous" ] && dependency=(--dependency="afterok:$previous")
  previous=$(sbatch --parsable --job-name="dbgen-$level" --array="0-$((count - 1))" \
    --cpus-per-task="$cpus" --mem="${megabytes}M" --output="$folder/slurm/level-$level-%a.log" \
    "${dependency[@]}" "${extra[@]}" \
    --wrap "exec \"$quor\" dbgen \"$folder\" ${dbgen[*]} --threads $cpus --job \"\$(sed -n \"\$((SLURM_ARRAY_TASK_ID + 1))p\" \"$list\")\"")
  previous="${previous%%;*}"
done
echo "$previous"

if [ "$wait" -eq 1 ]; then
  # A job that waits for the last array, so that sbatch --wait returns with the build's outcome.
  sbatch --parsable --wait --job-name=dbgen-done --dependency="afterok:$previous" --cpus-per-task=1 --mem=64M \
    --output="$folder/slurm/done.log" "${extra[@]}" --wrap "true" >/dev/null
fi
