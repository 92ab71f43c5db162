#!/usr/bin/env bash
# What the driver itself costs, apart from the tools it runs:
#  1. `kovra -# hello.f90` (show the commands, run nothing) against `gfortran -### -c hello.f90`;
#  2. a one-source build whose front end and linker do nothing, against starting those same
#     no-op tools directly (the difference is the driver's own work);
#  3. the driver's peak memory (maximum resident set) for a response file of a million words,
#     against the same command without it.
# usage: driver_overhead.sh <bindir> [runs]
set -euo pipefail

bindir=$(cd "${1:?usage: driver_overhead.sh <bindir> [runs]}" && pwd)
runs=${2:-200}
work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-overhead.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'program hello\n  print *, "hello"\nend program\n' > hello.f90

now() { date +%s.%N; }

# Milliseconds per run of the command, over $runs runs.
per_run_ms() {
    local start end
    start=$(now)
    for ((i = 0; i < runs; i++)); do "$@" > /dev/null 2>&1 || true; done
    end=$(now)
    awk -v a="$start" -v b="$end" -v n="$runs" 'BEGIN { printf "%.2f", (b - a) * 1000 / n }'
}

# A private installation: the driver and run-time objects copied, with tools that do nothing but
# what the driver needs of them (the front end answers "successful" for every record).
mkdir -p noop
cp "$bindir"/kovra "$bindir"/*.obj noop/
cat > noop/kovra_1.exe <<'SH'
#!/bin/sh
report=$(sed -n 's/^-compiler_to_driver //p' "$1")
records=$(sed -n 's/^-filenames //p' "$1")
{
    for r in $records; do echo "${r%%\**}*$(echo "$r" | cut -d'*' -f2)*successful*-"; done
    echo "(end of compilation: 1 of 1 sources compiled)"
} > "$report"
SH
printf '#!/bin/sh\nexit 0\n' > noop/386link.exe
chmod +x noop/kovra_1.exe noop/386link.exe

# The argument files the driver would give them, for starting the tools directly.
printf -- '-compiler_to_driver fe.report\n-filenames hello.f90*hello.obj*\n' > fe.args
printf -- '"hello.obj"\n-exe "hello.exe"\n' > link.rsp

echo "runs: $runs   processors: $(nproc)   gfortran: $(gfortran -dumpfullversion)"
echo
echo "1. showing the commands"
printf '  %-52s %8s ms\n' "kovra -# hello.f90" "$(per_run_ms "$bindir/kovra" -# hello.f90)"
printf '  %-52s %8s ms\n' "gfortran -### -c hello.f90" "$(per_run_ms gfortran -### -c hello.f90)"

echo "2. a one-source build with a no-op front end and linker"
printf '  %-52s %8s ms\n' "kovra hello.f90 (no-op tools)" "$(per_run_ms noop/kovra hello.f90)"
both() { noop/kovra_1.exe fe.args && noop/386link.exe @link.rsp; }
printf '  %-52s %8s ms\n' "the same two tools started directly" "$(per_run_ms both)"

echo "3. peak memory"
awk 'BEGIN { for (i = 0; i < 1000000; i++) print (i % 2 ? "-nlst" : "-lst") }' > million.rsp
max_rss() {
    /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
printf '  %-52s %8s KiB\n' "kovra -# hello.f90" "$(max_rss "$bindir/kovra" -# hello.f90)"
million_rss=$(max_rss "$bindir/kovra" -# @million.rsp hello.f90)
million_kib=$(( $(stat -c %s million.rsp) / 1024 ))
printf '  %-52s %8s KiB\n' "kovra -# @million.rsp hello.f90 (10^6 words)" "$million_rss"
printf '  %-52s %8s KiB (peak %s times its size)\n' "the response file itself" "$million_kib" \
    "$(awk -v a="$million_rss" -v b="$million_kib" 'BEGIN { printf "%.1f", a / b }')"
