#!/usr/bin/env bash
# An installation into a fresh prefix builds the examples, outside the build tree, started by
# its real file or through a link: install_test.sh <build dir> <examples dir>
set -euo pipefail
build=${1:?usage: install_test.sh <build dir> <examples dir>}
examples=${2:?usage: install_test.sh <build dir> <examples dir>}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

for file in bin/kovra bin/kovra-unlocked bin/kovra_1.exe bin/kovra_1d.exe bin/386link.exe \
    bin/lm.exe bin/mdb.exe bin/kovinit.obj bin/kovra_runtime.obj bin/mlmsvcwc.obj bin/msvc \
    share/man/man1/kovra.1 share/man/man1/kovra-unlocked.1 \
    share/bash-completion/completions/kovra share/bash-completion/completions/kovra-unlocked; do
    [[ -e $prefix/$file ]] || { echo "not installed: $file"; exit 1; }
done
# Nothing of the build tree may help: only the system's own directories are on PATH.
export PATH=/usr/local/bin:/usr/bin:/bin

# check <expected output> <program>
check() {
    local got
    got=$("$2")
    [[ $got == "$1" ]] || { echo "$2 printed [$got], expected [$1]"; exit 1; }
}

cp -R "$examples/hello" "$examples/modules" "$examples/make" "$examples/cmake" "$work/"
cd "$work/hello"
"$prefix/bin/kovra" hello.f90 >/dev/null
check "Hello, world!" ./hello.exe

# A link elsewhere finds the tools through the real file's directory.
mkdir "$work/links"
ln -s "$prefix/bin/kovra" "$work/links/kovra"
rm hello.exe
"$work/links/kovra" hello.f90 >/dev/null
check "Hello, world!" ./hello.exe

cd "$work/modules"
"$prefix/bin/kovra-unlocked" main.f90 shapes.f90 geometry.f90 constants.f90 -o2 >/dev/null
check "Area of a circle of radius 2: 12.5664" ./main.exe

# make: one driver run per program, again only when a source changed.
cd "$work/make"
make -s KOVRA="$prefix/bin/kovra" >/dev/null
check "20 C in K: 293.15" ./convert.exe
make -q KOVRA="$prefix/bin/kovra" || { echo "make would rebuild an up-to-date program"; exit 1; }
sed -i 's/20\.0_wp/100.0_wp/' main.f90 # the printed label stays; the value shows the rebuild
make -q KOVRA="$prefix/bin/kovra" && { echo "make misses a changed source"; exit 1; }
make -s KOVRA="$prefix/bin/kovra" >/dev/null
check "20 C in K: 373.15" ./convert.exe

# CMake: the driver is the project's Fortran compiler through the installed toolchain file.
cmake -S "$work/cmake" -B "$work/cmake-build" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/share/kovra/kovra.cmake" >"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake-build" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
check "Area of a circle of radius 2: 12.5664" "$work/cmake-build/circles.exe"
ctest --test-dir "$work/cmake-build" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
echo "the installed driver built every example"
