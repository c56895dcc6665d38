#!/usr/bin/env bash
# The files a Windows user builds with quor.exe are the bytes the Linux tool builds: the
# endgame databases of 2 to 4 pieces and a small opening book, each made by both tools from
# nothing and compared file by file. The Windows book is grown by two engines at once, each a
# private copy of quor.dll in one process.
# Usage: same-files.sh LINUX_QUOR LINUX_LIBRARY WINDOWS_QUOR WINDOWS_DLL   (wine's prefix from
# the environment)
set -euo pipefail
linux_quor="$1" linux_library="$2" windows_quor="$3" windows_dll="$4"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
book=(book build --depth 7 --plies 4 --margin 10)

mkdir -p "$scratch/linux/config" "$scratch/windows"
# The Linux tool with a settings store of its own (the Windows one is the fresh prefix's).
XDG_CONFIG_HOME="$scratch/linux/config" "$linux_quor" dbgen "$scratch/linux/db" --pieces 4 >/dev/null
XDG_CONFIG_HOME="$scratch/linux/config" "$linux_quor" "${book[@]}" --engine "$linux_library" \
  --output "$scratch/linux/book.bin" >/dev/null 2>&1
wine "$windows_quor" dbgen "$scratch/windows/db" --pieces 4 >/dev/null
wine "$windows_quor" "${book[@]}" --threads 2 --engine "$windows_dll" --output "$scratch/windows/book.bin" \
  >/dev/null 2>&1

status=0
for file in db2.idx db2.cpr db3.idx db3.cpr db4.idx db4.cpr book.bin; do
  place="db/$file"
  [ "$file" = book.bin ] && place="$file"
  if cmp -s "$scratch/linux/$place" "$scratch/windows/$place"; then
    echo "same bytes: $file ($(stat -c %s "$scratch/linux/$place") bytes)"
  else
    echo "DIFFERENT: $file" >&2
    status=1
  fi
done
exit "$status"
