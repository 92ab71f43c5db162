#!/usr/bin/env bash
# An installation's toolchain files let CMake build a project of modules, libraries, a program and
# its test with Ninja and with Unix Makefiles, in parallel, and rebuild only what an edit reaches:
# cmake_test.sh <build dir> <project dir>
set -euo pipefail
build=${1:?usage: cmake_test.sh <build dir> <project dir>}
project=${2:?usage: cmake_test.sh <build dir> <project dir>}
command -v ninja >/dev/null || { echo "ninja is needed: scripts/packages.sh test installs it"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for file in kovra.cmake kovra-unlocked.cmake; do
    [[ -f $prefix/share/kovra/$file ]] || { echo "not installed: share/kovra/$file"; exit 1; }
done
# Nothing of the build tree may help: only the system's own directories are on PATH.
export PATH=/usr/local/bin:/usr/bin:/bin
export KOVRA_CACHE_DIR=$work/cache
cp -R "$project" "$work/src"

# run <log> <command...>: quiet unless it fails.
run() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { echo "failed: $*"; cat "$log"; exit 1; }
}

# The objects a build log says it compiled, sorted, one line each.
compiled() {
    grep -o 'Building Fortran object [^ ]*' "$1" | sed 's/.*\///' | sort || true
}

# configure_and_test <toolchain file> <generator> <build dir> [cache entries...]: configures,
# builds with -j2 and runs the project's test.
configure_and_test() {
    local toolchain=$1 generator=$2 dir=$3
    shift 3
    run "$dir.configure.log" cmake -S "$work/src" -B "$dir" -G "$generator" \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/share/kovra/$toolchain" "$@"
    run "$dir.build.log" cmake --build "$dir" -j2
    [[ $(compiled "$dir.build.log" | wc -l) -eq 4 ]] ||
        { echo "$generator: not every source compiled"; cat "$dir.build.log"; exit 1; }
    run "$dir.test.log" ctest --test-dir "$dir" --output-on-failure
}

# rebuild_after <build dir> <source> <the objects expected>: touches a source, builds again.
rebuild_after() {
    local dir=$1 source=$2 expected=$3
    sleep 1 # a new modification time, whatever the file system's resolution
    touch "$work/src/$source"
    run "$dir.rebuild.log" cmake --build "$dir" -j2
    local got
    got=$(compiled "$dir.rebuild.log" | tr '\n' ' ')
    [[ $got == "$expected" ]] ||
        { echo "$dir: touching $source compiled [$got], expected [$expected]"; exit 1; }
    run "$dir.again.log" cmake --build "$dir" -j2
    [[ -z $(compiled "$dir.again.log") ]] ||
        { echo "$dir: an unchanged project compiled again"; cat "$dir.again.log"; exit 1; }
    run "$dir.test.log" ctest --test-dir "$dir" --output-on-failure
}

# kovra-unlocked: a shared library, include directories, locals not saved as modern code wants.
for generator in Ninja "Unix Makefiles"; do
    dir=$work/unlocked-${generator// /-}
    configure_and_test kovra-unlocked.cmake "$generator" "$dir" -DCMAKE_Fortran_FLAGS=-nsav
    # conversions.mod stays as it was: its users are not compiled again.
    rebuild_after "$dir" units/conversions.f90 "conversions.f90.obj "
    rebuild_after "$dir" report/report.F90 "report.F90.obj "
done

# kovra: its configuration names what the fixed settings cannot build...
if cmake -S "$work/src" -B "$work/locked-refused" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/share/kovra/kovra.cmake" >"$work/refused.log" 2>&1; then
    echo "kovra.cmake configured a shared library and include directories"
    exit 1
fi
for said in "report: a shared library (-dll is fixed off)" "units: include directories" \
    "Use kovra-unlocked.cmake"; do
    grep -qF "$said" "$work/refused.log" || { echo "not said: $said"; cat "$work/refused.log"; exit 1; }
done
# ... and builds what they allow.
for generator in Ninja "Unix Makefiles"; do
    dir=$work/locked-${generator// /-}
    configure_and_test kovra.cmake "$generator" "$dir" -DREPORT_SHARED=OFF \
        -DUSE_INCLUDE_DIRECTORIES=OFF
    rebuild_after "$dir" units/constants.f90 "constants.f90.obj "
done
echo "the toolchain files built the project with both generators and both editions"
