#!/usr/bin/env bash
# Builds and runs the examples with the driver in <bindir>: `bash examples/demo.sh build/bin`.
set -euo pipefail

bindir=$(cd "${1:?usage: demo.sh <bindir>}" && pwd)
examples=$(cd "$(dirname "$0")" && pwd)
kovra="$bindir/kovra"
work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$examples/hello" "$examples/modules" "$examples/library" "$work/"

# Shows a command, then runs it in the example's directory.
step() {
    local dir=$1
    shift
    printf '\n[%s]$ %s\n' "$dir" "$*"
    (cd "$work/$dir" && "$@")
}

echo "== Hello world"
step hello "$kovra" hello.f90
step hello ./hello.exe

echo
echo "== Modules, named in reverse dependency order"
step modules "$kovra" main.f90 shapes.f90 geometry.f90 constants.f90
step modules ./main.exe

echo
echo "== A static library, then a program linked against it"
step library "$kovra" stats.f90 vectors.f90 -out mylib.lib
step library "$kovra" report.f90 mylib.lib
step library ./report.exe

echo
echo "== Compile and run in one step (-zfd_run)"
step hello "$kovra" hello.f90 -zfd_run
