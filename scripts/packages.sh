#!/usr/bin/env bash
# The Debian packages a purpose needs: `scripts/packages.sh demo|test|ci|windows`. Installs what is
# missing when run as root (quietly); otherwise prints the apt-get line and fails at once.
set -euo pipefail

purpose=${1:?usage: packages.sh demo|test|ci|windows}
missing=()

# want <package> <command that succeeds when the package is there>
want() {
    local package=$1
    shift
    "$@" >/dev/null 2>&1 || missing+=("$package")
}
have() { command -v "$1"; }

want cmake have cmake
want make have make
want g++ have g++
want gfortran have gfortran
want binutils have objcopy
if [[ $purpose == test || $purpose == ci ]]; then
    want libgtest-dev test -f /usr/include/gtest/gtest.h
    want libgmock-dev test -f /usr/include/gmock/gmock.h
    want gdb have gdb
    want groff-base have groff
    want ninja-build have ninja
    # Windows programs from Linux (KOVRA_TARGET): the Fortran cross compilers, and wine64 to run
    # the 64-bit ones. Their tests skip, saying so, where these are missing.
    want gfortran-mingw-w64-i686-posix have i686-w64-mingw32-gfortran
    want gfortran-mingw-w64-x86-64-posix have x86_64-w64-mingw32-gfortran
    want wine64 test -x /usr/lib/wine/wine64
    # The shared compile cache: the client library, and a server that each remote-cache test
    # starts on a port or socket of its own (the Debian service is stopped again below).
    want libhiredis-dev test -f /usr/include/hiredis/hiredis.h
    want redis-server have redis-server
fi
if [[ $purpose == windows || $purpose == ci ]]; then
    want g++-mingw-w64-i686-posix have i686-w64-mingw32-g++-posix
    want g++-mingw-w64-x86-64-posix have x86_64-w64-mingw32-g++-posix
    want wine64 test -x /usr/lib/wine/wine64
    want googletest test -f /usr/src/googletest/CMakeLists.txt
fi
if [[ $purpose == ci ]]; then
    want clang have clang++
    want clang-format have clang-format
    want libclang-rt-dev compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
fi

[[ ${#missing[@]} -eq 0 ]] && exit 0

line="apt-get install -y ${missing[*]}"
if [[ $EUID -ne 0 ]] || ! have apt-get >/dev/null; then
    echo "missing packages: ${missing[*]}" >&2
    echo "install them with:  sudo $line" >&2
    exit 1
fi
echo "installing ${missing[*]}"
log=$(mktemp "${TMPDIR:-/tmp}/kovra-apt.XXXXXX")
if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "installing failed: $line" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
# Installing redis-server may start Debian's own service on port 6379; no test uses it (each starts
# a server of its own), so it is stopped rather than left running behind the build.
if [[ " ${missing[*]} " == *" redis-server "* ]]; then
    { service redis-server stop || systemctl stop redis-server; } >/dev/null 2>&1 || true
fi
