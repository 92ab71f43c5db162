#!/usr/bin/env bash
# The Debian package holds a driver that builds and runs hello world, extracted without
# installing it: deb_test.sh <build dir> <examples dir>
set -euo pipefail
build=${1:?usage: deb_test.sh <build dir> <examples dir>}
examples=${2:?usage: deb_test.sh <build dir> <examples dir>}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/packages/*.deb)

[[ $(dpkg-deb -f "$deb" Package) == kovra ]]
dpkg-deb -f "$deb" Depends | grep -q gfortran || { echo "the package does not depend on gfortran"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/kovra usr/bin/kovra-unlocked usr/bin/kovra_1.exe usr/share/man/man1/kovra.1 \
    usr/share/kovra/kovra.cmake usr/share/bash-completion/completions/kovra; do
    [[ -e $work/root/$file ]] || { echo "not in the package: $file"; exit 1; }
done

export PATH=/usr/local/bin:/usr/bin:/bin
cp -R "$examples/hello" "$work/"
cd "$work/hello"
"$work/root/usr/bin/kovra" hello.f90 >/dev/null
got=$(./hello.exe)
[[ $got == "Hello, world!" ]] || { echo "hello.exe printed [$got]"; exit 1; }
echo "the packaged driver built hello world"
