#!/usr/bin/env bash
# Runs every fuzz target in <bindir> for a bounded time, starting from its seed corpus, and fails
# when any of them finds a crash. Each target runs in a scratch directory that holds an object, a
# library, a resource script and a compiled resource, so that inputs can name existing files.
# Crash inputs are kept in <bindir>/../fuzz-artifacts; reproduce one with `<target> <file>`.
# usage: fuzz/run.sh <bindir> [seconds per target]   (default: $KOVRA_FUZZ_SECONDS, else 20)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bindir=$(cd "${1:?usage: fuzz/run.sh <bindir> [seconds]}" && pwd)
seconds=${2:-${KOVRA_FUZZ_SECONDS:-20}}
artifacts=$(dirname "$bindir")/fuzz-artifacts
mkdir -p "$artifacts"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

programs=("$bindir"/*_fuzzer)
if [ ! -x "${programs[0]}" ]; then
  echo "fuzz: no fuzz targets in $bindir" >&2
  exit 1
fi

passed=0
failed=0
for program in "${programs[@]}"; do
  target=$(basename "$program" _fuzzer)
  run_dir="$scratch/$target"
  mkdir -p "$run_dir/corpus"
  touch "$run_dir"/{a.obj,b.obj,a.lib,a.rc,a.res}
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1
           -artifact_prefix="$artifacts/$target-")
  [ -f "$here/$target.dict" ] && options+=(-dict="$here/$target.dict")
  seeds=()
  [ -d "$here/corpus/$target" ] && seeds=("$here/corpus/$target")

  echo "fuzz: $target for ${seconds}s"
  if (cd "$run_dir" && "$program" "${options[@]}" "$run_dir/corpus" "${seeds[@]}") \
       >"$run_dir/log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$run_dir/log" | sed 's/^/fuzz:   /' || true
    passed=$((passed + 1))
  else
    echo "fuzz: $target FAILED; its output ends:"
    tail -n 60 "$run_dir/log"
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
