#!/usr/bin/env bash
# Runs one stage of a build quietly: `scripts/stage.sh <label> <log file> <command...>`.
# Prints one line; the command's output goes to the log and is shown only when it fails.
set -uo pipefail

label=$1
log=$2
shift 2
mkdir -p "$(dirname "$log")"
printf '%-30s' "$label"
start=$SECONDS
if "$@" >"$log" 2>&1; then
    echo "ok ($((SECONDS - start)) s)"
    exit 0
fi
echo "FAILED"
tail -n 60 "$log"
echo "(the whole output: $log)"
exit 1
