#!/usr/bin/env bash
# What an unchanged build costs: Kovra's no-op against Ninja's (CMake's Ninja generator) on the
# same generated sources, a star of <count> modules (see generate_project.sh) built into a
# program and into a library. Each figure is the median of the repeats, the two tools' runs
# alternated.
# usage: noop_timing.sh <bindir> [count] [repeats]
set -euo pipefail

bindir=$(cd "${1:?usage: noop_timing.sh <bindir> [count] [repeats]}" && pwd)
count=${2:-400}
repeats=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
for tool in cmake ninja gfortran; do
    command -v "$tool" > /dev/null || { echo "noop_timing.sh: $tool is needed" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-noop-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset KOVRA_CACHE KOVRA_CACHE_SIZE
export KOVRA_CACHE_DIR="$work/cache"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# A small module in every source: the no-op does not depend on how much code a source holds.
"$here/generate_project.sh" star "$work/src" "$count" 6 2 > /dev/null
src="$work/src"
modules=$(grep -v '^main' "$src/sources.txt" | tr '\n' ' ')

# The same sources as a CMake project: a program, and a library of the modules.
cat > "$src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(noop Fortran)
add_library(modules STATIC $modules)
add_executable(main main.f90)
target_link_libraries(main PRIVATE modules)
CMAKE
cmake -S "$src" -B "$work/ninja" -G Ninja -DCMAKE_BUILD_TYPE=Debug > "$work/cmake.log"
ninja -C "$work/ninja" > "$work/ninja.log"

# Kovra builds in copies of the sources, so that each tool sees only its own outputs.
cp -r "$src" "$work/program"
cp -r "$src" "$work/library"
kovra_program() { (cd "$work/program" && "$bindir/kovra" main.f90 $modules -out main.exe); }
kovra_library() { (cd "$work/library" && "$bindir/kovra" $modules -out modules.lib); }
kovra_program > "$work/program.log" 2>&1
kovra_library > "$work/library.log" 2>&1

time_of() {
    local start
    start=$(now)
    "$@" > /dev/null 2>&1
    since "$start"
}

ninja_program=() ninja_library=() program=() library=()
for ((r = 1; r <= repeats; r++)); do
    ninja_program+=("$(time_of ninja -C "$work/ninja" main)")
    program+=("$(time_of kovra_program)")
    ninja_library+=("$(time_of ninja -C "$work/ninja" modules)")
    library+=("$(time_of kovra_library)")
done

echo "processors: $(nproc)   modules: $count   repeats: $repeats (median shown)"
report() {
    local what=$1 kovra ninja
    kovra=$(median "${@:2:$repeats}")
    ninja=$(median "${@:$((repeats + 2))}")
    printf '%-34s kovra %6.3f s   ninja %6.3f s   %5.1fx\n' "$what" "$kovra" "$ninja" \
        "$(awk -v a="$kovra" -v b="$ninja" 'BEGIN { print a / b }')"
}
report "unchanged program, built again" "${program[@]}" "${ninja_program[@]}"
report "unchanged library, built again" "${library[@]}" "${ninja_library[@]}"
