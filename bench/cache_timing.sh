#!/usr/bin/env bash
# What the front end's compile cache saves, on generated projects (see generate_project.sh):
#  1. a rebuild of an unchanged project of 40 sources against its cold build (empty cache);
#  2. after an edit inside one procedure of a module that 20 sources use, a rebuild against
#     compiling that one source with gfortran and linking the program.
# Both ratios come from the same run of this script, each time the median of the repeats.
# usage: cache_timing.sh <bindir> [repeats]
set -euo pipefail

bindir=$(cd "${1:?usage: cache_timing.sh <bindir> [repeats]}" && pwd)
repeats=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-cache-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset KOVRA_CACHE KOVRA_CACHE_SIZE
export KOVRA_CACHE_DIR="$work/cache"

# The gfortran flags the default edition's switches map to (see toolkit/README.md).
FLAGS="-O0 -g -fcheck=bounds,do,mem,pointer,recursion -fimplicit-none \
-ffpe-trap=zero,invalid,overflow -fstack-check -ffloat-store -fbacktrace"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Seconds of one `kovra -c` of every source (named in reverse order) in dir; the driver removes
# the objects itself, module files stay as a rebuild finds them.
kovra_c() {
    local dir=$1 start
    start=$(now)
    (cd "$dir" && "$bindir/kovra" -c $(tac sources.txt) > kovra.log 2>&1)
    since "$start"
}

# Seconds of a whole build of the star project into main.exe; the front end's verdicts go to log.
kovra_build() {
    local dir=$1 start
    start=$(now)
    (cd "$dir" && "$bindir/kovra" -self_check main.f90 $(tac sources.txt | grep -v '^main') \
        -out main.exe > kovra.log 2>&1)
    since "$start"
}

# Seconds of what a perfect incremental build does: compile the one source, link every object.
one_compile_and_link() {
    local dir=$1 start
    start=$(now)
    (
        cd "$dir"
        gfortran $FLAGS -c -o base.o base.f90
        gfortran -o ref.exe *.o
    )
    since "$start"
}

echo "processors: $(nproc)   repeats: $repeats (median shown)   gfortran: $(gfortran -dumpfullversion)"

# 1. An unchanged project built again.
"$here/generate_project.sh" independent "$work/independent" 40
cold=() warm=()
for ((r = 1; r <= repeats; r++)); do
    rm -rf "$KOVRA_CACHE_DIR" "$work"/independent/*.mod
    cold+=("$(kovra_c "$work/independent")")
    warm+=("$(kovra_c "$work/independent")")
done
c=$(median "${cold[@]}")
w=$(median "${warm[@]}")
printf '%-58s %8.2f s\n' "40 independent sources, cold build (empty cache)" "$c"
printf '%-58s %8.2f s  %5.1f%% of cold\n' "the same, unchanged, built again" "$w" \
    "$(awk -v a="$w" -v b="$c" 'BEGIN { print 100 * a / b }')"

# 2. An edit inside a procedure of the module every other source uses.
"$here/generate_project.sh" star "$work/star" 20
dir="$work/star"
rm -rf "$KOVRA_CACHE_DIR"
kovra_build "$dir" > /dev/null
(cd "$dir" && for f in $(cat sources.txt); do gfortran $FLAGS -c -o "${f%.f90}.o" "$f"; done)
rebuild=() reference=()
for ((r = 1; r <= repeats; r++)); do
    # A new constant in a loop body each time: the object changes, base.mod does not.
    sed -i "0,/sin(real(i \* j, 8))/s//sin(real(i * j + $r, 8))/" "$dir/base.f90"
    rebuild+=("$(kovra_build "$dir")")
    compiled=$(grep -c 'cache miss' "$dir/kovra.log" || true)
    hits=$(grep -c 'cache hit' "$dir/kovra.log" || true)
    [ "$compiled" = 1 ] && [ "$hits" = 21 ] ||
        { echo "expected 1 compile and 21 hits, got $compiled and $hits" >&2; exit 1; }
    reference+=("$(one_compile_and_link "$dir")")
done
k=$(median "${rebuild[@]}")
g=$(median "${reference[@]}")
printf '%-58s %8.2f s\n' "star of 20 users: gfortran -c base.f90 and the link" "$g"
printf '%-58s %8.2f s  %5.2fx of that\n' "kovra after the edit (1 compiled, 21 restored, linked)" \
    "$k" "$(ratio "$k" "$g")"
