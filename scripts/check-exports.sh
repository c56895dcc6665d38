#!/bin/sh
# Checks a built engine library against the export list it was made from: its export table
# holds exactly the listed names, undecorated; the public header declares every listed
# function but DllMain (the loader's entry, which a host does not call); and a Windows DLL
# imports nothing beyond the DLLs every Windows installation has (a compiler runtime DLL in
# the import table would make LoadLibrary fail on a machine without a compiler).
# Usage: check-exports.sh LIBRARY EXPORT_LIST HEADER NM_OR_OBJDUMP   (objdump for a .dll)
set -eu
library="$1" list="$2" header="$3" tool="$4"
system_dlls=" kernel32.dll advapi32.dll shell32.dll user32.dll msvcrt.dll ntdll.dll "

words() { sort | tr '\n' ' ' | sed 's/ $//'; }

expected="$(grep -E '^[A-Za-z_][A-Za-z0-9_]*$' "$list" | words)"
case "$library" in
*.dll)
  exports="$("$tool" -p "$library" | awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
                                          table && /^$/ { table = 0 }
                                          table { print $NF }' | words)"
  imports="$("$tool" -p "$library" | awk '/DLL Name:/ { print tolower($3) }' | words)"
  ;;
*)
  exports="$("$tool" -D --defined-only "$library" | awk '{ print $NF }' | words)"
  imports=""
  ;;
esac
declared="$( (sed -n 's/^QUOR_API .*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header"; echo DllMain) | words)"

bad=0
if [ "$exports" != "$expected" ]; then
  echo "$library exports: ${exports:-nothing}; the list: $expected" >&2
  bad=1
fi
if [ "$declared" != "$expected" ]; then
  echo "$header declares: $declared (with DllMain); the list: $expected" >&2
  bad=1
fi
for name in $imports; do
  case "$system_dlls" in
  *" $name "*) ;;
  *) echo "$library imports $name, which is not part of Windows" >&2; bad=1 ;;
  esac
done
[ "$bad" -eq 0 ] || exit 1
echo "$library: exports $exports${imports:+; imports $imports}"
