#!/usr/bin/env bash
# Without the packages a purpose needs, and not root, scripts/packages.sh stops at once and prints
# the apt-get line that installs them: packages_test.sh <source dir>
set -uo pipefail
source_dir=${1:?usage: packages_test.sh <source dir>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy that another user can read, wherever the sources are, and a PATH with no tool on it.
chmod 755 "$work"
install -m 644 "$source_dir/scripts/packages.sh" "$work/packages.sh"
mkdir -m 755 "$work/empty"

# Root would install; the same check as another user only names the packages.
as_user=()
if [[ $EUID -eq 0 ]]; then
    command -v setpriv >/dev/null || { echo "setpriv is needed to run as another user"; exit 1; }
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

output=$("${as_user[@]}" /usr/bin/env PATH="$work/empty" /bin/bash "$work/packages.sh" demo 2>&1)
status=$?
expected="install them with:  sudo apt-get install -y cmake make g++ gfortran binutils"
if [[ $status -eq 0 || $output != *"$expected"* ]]; then
    echo "status $status, output:"
    echo "$output"
    exit 1
fi
# With everything there it says nothing.
output=$(bash "$source_dir/scripts/packages.sh" demo 2>&1) && [[ -z $output ]] ||
    { echo "packages.sh complained on a complete machine: $output"; exit 1; }
echo "the missing packages are named"
