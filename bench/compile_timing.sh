#!/usr/bin/env bash
# End-to-end compile timings: `kovra -c` against gfortran one file after another and against
# `make -j2` with correct module dependencies, on generated projects.
# usage: compile_timing.sh <bindir> [repeats]
set -euo pipefail

bindir=$(cd "${1:?usage: compile_timing.sh <bindir> [repeats]}" && pwd)
repeats=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
# Every timed build really compiles: the compile cache would turn repeats into restores.
export KOVRA_CACHE=off
work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The gfortran flags the default edition's switches map to (see toolkit/README.md), so every
# contender does the same work.
FLAGS="-O0 -g -fcheck=bounds,do,mem,pointer,recursion -fimplicit-none \
-ffpe-trap=zero,invalid,overflow -fstack-check -ffloat-store -fbacktrace"

clean() { rm -f "$1"/*.o "$1"/*.obj "$1"/*.mod "$1"/*.smod; }

now() { date +%s.%N; }

# Median of the given numbers.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

serial() {
    local dir=$1
    (cd "$dir" && while read -r f; do gfortran $FLAGS -c -o "${f%.f90}.o" "$f"; done < sources.txt)
}

make_j2() { make -s -C "$1" -j2 FFLAGS="$FLAGS" > /dev/null; }

# The sources are named in reverse order, so the driver has to find the module order itself.
kovra_c() {
    local dir=$1
    (cd "$dir" && "$bindir/kovra" -c $(tac sources.txt) > kovra.log)
}

# The front end alone, given the argument file the driver would write (used when the driver in
# <bindir> cannot build yet).
front_end() {
    local dir=$1
    (
        cd "$dir"
        printf -- '-g\n-chk\n-in\n-trap dio\n-stchk\n-trace\n-compiler_to_driver report\n' > fe.args
        printf -- '-mGLOB_opt_level=0\n-mGLOB_maintain_precision\n' > be.fig
        echo "-backend_fig=be.fig" >> fe.args
        local first="-filenames "
        while read -r f; do
            echo "$first$f*${f%.f90}.obj*" >> fe.args
            first=""
        done < <(tac sources.txt)
        "$bindir/kovra_1.exe" fe.args
    )
}

# Seconds one build takes, from a clean directory.
time_one() {
    local what=$1 dir=$2
    clean "$dir"
    local start end
    start=$(now)
    "$what" "$dir"
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

# The contenders take turns, so that a change in the machine's load falls on all of them alike.
report() {
    local title=$1 dir=$2
    local serial_times=() make_times=() kovra_times=()
    for ((r = 1; r <= repeats; r++)); do
        serial_times+=("$(time_one serial "$dir")")
        make_times+=("$(time_one make_j2 "$dir")")
        kovra_times+=("$(time_one "$contender" "$dir")")
    done
    local s m k
    s=$(median "${serial_times[@]}")
    m=$(median "${make_times[@]}")
    k=$(median "${kovra_times[@]}")
    awk -v t="$title" -v s="$s" -v m="$m" -v k="$k" \
        'BEGIN { printf "%-40s %9.2f %9.2f %9.2f %9.2fx %8.1f%%\n", t, s, m, k, s / k, (k - m) * 100 / m }'
}

contender=kovra_c
mkdir -p "$work/probe"
printf 'program probe\nend program\n' > "$work/probe/probe.f90"
if ! (cd "$work/probe" && "$bindir/kovra" -c probe.f90 > /dev/null 2>&1); then
    contender=front_end
    echo "note: $bindir/kovra cannot compile yet; timing the front end kovra_1.exe alone"
fi
echo "processors: $(nproc)   repeats: $repeats (median shown)   gfortran: $(gfortran -dumpfullversion)"
printf '%-40s %9s %9s %9s %10s %9s\n' "project" "serial s" "make -j2" "kovra -c" "vs serial" \
    "vs make"
"$here/generate_project.sh" independent "$work/independent" 40
report "40 independent sources" "$work/independent"
"$here/generate_project.sh" chains "$work/chains" 4 6
report "24 modules: 4 chains 6 deep, diamonds" "$work/chains"
"$here/generate_project.sh" chains "$work/deep" 2 10
report "20 modules: 2 chains 10 deep, diamonds" "$work/deep"
