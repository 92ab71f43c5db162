#!/usr/bin/env bash
# The layer check against a small tree of its own: each case plants one file with one include,
# which the check must catch or let pass: check_layers_test.sh <check_layers.sh>
set -euo pipefail
check=${1:?usage: check_layers_test.sh <check_layers.sh>}
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT

# Every layer's folder, with a header named after it.
for dir in driver/{support,platform,host,options,core} toolkit/{common,cache,front_end,linker}; do
    mkdir -p "$fixture/$dir"
    touch "$fixture/$dir/${dir#*/}.hpp"
done

# file | its include | caught or passes
cases=(
    'driver/host/a.cpp|#include "../options/options.hpp"|caught'
    'driver/host/a.cpp|#include "options/options.hpp"|caught'
    'driver/host/a.cpp|#include <options/options.hpp>|caught'
    'driver/host/a.cpp|#include "host/../core/core.hpp"|caught'
    'driver/support/a.hpp|  #  include "../platform/platform.hpp"|caught'
    'driver/host/a.cpp|#include "../platform/platform.hpp"|passes'
    'driver/host/a.cpp|#include "host.hpp"|passes'
    'driver/core/a.cpp|#include "support/support.hpp"|passes'
    'toolkit/common/a.cpp|#include "linker/linker.hpp"|caught'
    'toolkit/linker/a.cpp|#include "../front_end/front_end.hpp"|caught'
    'toolkit/linker/a.cpp|#include "front_end/front_end.hpp"|caught'
    'toolkit/linker/a.cpp|#include "common/common.hpp"|passes'
    'toolkit/linker/a.cpp|#include "cache/cache.hpp"|passes'
    'toolkit/cache/a.cpp|#include "common/common.hpp"|passes'
    'toolkit/cache/a.cpp|#include "front_end/front_end.hpp"|caught'
    'toolkit/common/a.cpp|#include "cache/cache.hpp"|caught'
    'toolkit/linker/a.cpp|#include "linker.hpp"|passes'
    'toolkit/linker/a.cpp|#include <vector>|passes'
    'driver/extra/a.cpp||caught'
)

failures=0
for row in "${cases[@]}"; do
    IFS='|' read -r file include expected <<<"$row"
    mkdir -p "$fixture/${file%/*}"
    printf '%s\n' "$include" >"$fixture/$file"
    if output=$(bash "$check" "$fixture" 2>&1); then got=passes; else got=caught; fi
    if [[ $got != "$expected" ]]; then
        echo "$file with '$include': $got, expected $expected"
        [[ -n $output ]] && echo "$output" | sed 's/^/  /'
        failures=$((failures + 1))
    fi
    rm "$fixture/$file"
    rmdir --ignore-fail-on-non-empty "$fixture/${file%/*}"
done
exit $((failures > 0))
