#!/usr/bin/env bash
# The manual pages render without a single groff warning: manual_page_test.sh <doc dir>
set -euo pipefail
doc=${1:?usage: manual_page_test.sh <doc dir>}
warnings=$(groff -z -ww -man "$doc/kovra.1" 2>&1)
if [[ -n $warnings ]]; then
    echo "groff warns about kovra.1:"
    echo "$warnings"
    exit 1
fi
# kovra-unlocked's page is the same page, read through ".so".
grep -qx '.so man1/kovra.1' "$doc/kovra-unlocked.1"
