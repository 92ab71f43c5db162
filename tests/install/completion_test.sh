#!/usr/bin/env bash
# The bash completion, called as bash calls it: completion_test.sh <completion script>
# Each case is the command line up to the cursor and the replies expected, sorted.
set -uo pipefail
script=${1:?usage: completion_test.sh <completion script>}
source "$script"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch main.f90 OLD.FOR fixed.f part.obj tools.lib app.rc app.res defs.imp notes.txt build.rsp
mkdir src

failures=0
# expect <replies, blank-separated> <word> <word> ... (the last word is the one being completed)
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _kovra
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs -d '\n' echo)
    if [[ $got != "$want" ]]; then
        echo "FAIL: $* -> [$got], expected [$want]"
        failures=$((failures + 1))
    fi
}

# Switches, with the edition's fixed options left out of kovra's list.
expect "-lib -libpath" kovra -li
expect "-lib -libpath" kovra -LI
expect "-lib -libpath" kovra-unlocked -li
expect "-oc -onecase -out" kovra -o
expect "-o -o0 -o1 -o2 -o3 -oc -onecase -out" /usr/bin/kovra-unlocked -o
expect "" kovra -nin
expect "-nin -ninln" kovra-unlocked -nin
expect "-verbose" kovra main.f90 -verb
expect "-win -winconsole -wisk" kovra -wi
expect "-win -win32s -winconsole -wisk" kovra-unlocked -wi

# Files: by the extensions the driver sorts, any file after a switch that takes one.
expect "OLD.FOR app.rc app.res defs.imp fixed.f main.f90 part.obj src/ tools.lib" kovra ""
expect "main.f90" kovra -c ma
expect "build.rsp" kovra -out bu
expect "notes.txt" kovra -map no
expect "src/" kovra -mod s

# Response files.
expect "@build.rsp" kovra @b
expect "@src/" kovra -c @s

# Listing suboptions: keywords, then the values of w, i and f.
expect "'(f= '(i= '(l= '(w=" kovra -lst "'("
expect "'(f=main.lst, w=" kovra -xref "'(f=main.lst, w"
expect "'(f=a, w=132" kovra -lst "'(f=a, w=1"
expect "'(i=n '(i=y" kovra -xref "'(i="
expect "\"(f=main.f90" kovra -lst '"(f=ma'

if ((failures > 0)); then
    echo "$failures completion cases failed"
    exit 1
fi
echo "every completion case passed"
