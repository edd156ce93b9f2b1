#!/bin/sh
# check_runpath.sh PROGRAM EXPECTED: PROGRAM's library search path is exactly
# EXPECTED, one RUNPATH and no RPATH. An empty entry in it (a:b: or a::b)
# would make the loader search the working directory.
set -eu
program=$1 expected=$2
dynamic=$(readelf -d "$program")
if printf '%s\n' "$dynamic" | grep -q '(RPATH)'; then
  echo "$program has an RPATH, which LD_LIBRARY_PATH cannot override:" >&2
  printf '%s\n' "$dynamic" | grep '(RPATH)' >&2
  exit 1
fi
runpath=$(printf '%s\n' "$dynamic" | sed -n 's/.*(RUNPATH) *Library runpath: \[\(.*\)\]$/\1/p')
if [ "$runpath" != "$expected" ]; then
  echo "$program: RUNPATH is [$runpath], expected [$expected]" >&2
  exit 1
fi
echo "$program: RUNPATH [$runpath]"
