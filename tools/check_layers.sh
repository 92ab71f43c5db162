#!/usr/bin/env bash
# Fails when a file of the driver includes a header of a layer above its own. The layers, from
# the bottom: support, platform, host, options, core; each may include only its own and lower ones.
set -euo pipefail
cd "$(dirname "$0")/../driver"

layers=(support platform host options core)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
    layer=${layers[i]}
    for ((j = i + 1; j < ${#layers[@]}; j++)); do
        above=${layers[j]}
        if hits=$(grep -n "#include \"$above/" "$layer"/* 2>/dev/null); then
            echo "$layer/ must not include $above/ (a layer above it):"
            echo "$hits" | sed 's/^/  /'
            status=1
        fi
    done
done
exit $status
