#!/usr/bin/env bash
# What the compile cache's remote store saves a second machine, on generated projects (see
# generate_project.sh): a build from a shared Redis store that another cache directory filled
# from a checkout in another directory, against the same machine's cold build (no cache, no
# remote) and its build from a warm local cache. Each project is built with `kovra -c` of every
# source; every figure is the median of the repeats. The server is a redis-server of this script's own on a Unix socket, so the figures
# hold no network latency: a remote across a network adds about one round trip per wave of
# sources (the sources whose modules are all built) and the time to carry the objects.
# usage: remote_cache_timing.sh <bindir> [count] [repeats]
set -euo pipefail

bindir=$(cd "${1:?usage: remote_cache_timing.sh <bindir> [count] [repeats]}" && pwd)
count=${2:-40}
repeats=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
command -v redis-server > /dev/null || { echo "redis-server is not installed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-remote-bench.XXXXXX")
redis_pid=
cleanup() {
    [ -z "$redis_pid" ] || { kill "$redis_pid" 2> /dev/null; wait "$redis_pid" 2> /dev/null || true; }
    rm -rf "$work"
}
trap cleanup EXIT
unset KOVRA_CACHE KOVRA_CACHE_SIZE KOVRA_CACHE_REMOTE_TTL KOVRA_CACHE_REMOTE_ONLY

redis-server --port 0 --unixsocket "$work/redis.sock" --save "" --appendonly no \
    --dir "$work" --logfile "$work/redis.log" &
redis_pid=$!
for ((i = 0; i < 100; i++)); do [ -S "$work/redis.sock" ] && break; sleep 0.05; done
store="redis+unix://$work/redis.sock"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", 100 * a / b }'; }

# Seconds of one `kovra -self_check -c` (which says how each source fared) of every source in dir,
# with the cache in cache_dir and the remote (or none); the build starts without objects or module
# files, as a fresh checkout does.
build() {
    local dir=$1 cache_dir=$2 remote_url=$3 start
    rm -f "$dir"/*.mod "$dir"/*.o "$dir"/*.obj
    start=$(now)
    (cd "$dir" && KOVRA_CACHE_DIR="$cache_dir" KOVRA_CACHE_REMOTE="$remote_url" \
        "$bindir/kovra" -self_check -c $(cat sources.txt) > kovra.log 2>&1)
    since "$start"
}

# Fails unless the last build in dir compiled nothing (every source a hit of the kind given).
expect_all() {
    local dir=$1 verdict=$2
    if grep -q 'cache miss' "$dir/kovra.log" || ! grep -q "$verdict" "$dir/kovra.log"; then
        echo "expected every source to be a $verdict in $dir:" >&2
        cat "$dir/kovra.log" >&2
        exit 1
    fi
}

echo "processors: $(nproc)   repeats: $repeats (median shown)   gfortran: $(gfortran -dumpfullversion)"
for kind in independent chains; do
    dir="$work/$kind"
    if [ "$kind" = independent ]; then
        "$here/generate_project.sh" independent "$dir" "$count"
        what="$count independent sources"
    else
        "$here/generate_project.sh" chains "$dir" 4 6
        what="24 modules: 4 chains 6 deep, diamonds"
    fi
    # The second machine has the project checked out in another directory.
    other="$work/elsewhere/$kind"
    mkdir -p "$work/elsewhere"
    cp -r "$dir" "$other"
    cold=() filling=() from_remote=() warm=()
    for ((r = 1; r <= repeats; r++)); do
        rm -rf "$work/first" "$work/second" "$work/cold"
        redis-cli -s "$work/redis.sock" FLUSHALL > /dev/null
        cold+=("$(build "$other" "$work/cold" "")")
        filling+=("$(build "$dir" "$work/first" "$store")")
        from_remote+=("$(build "$other" "$work/second" "$store")")
        expect_all "$other" 'cache hit (remote)'
        warm+=("$(build "$other" "$work/second" "")")
        expect_all "$other" 'cache hit'
    done
    c=$(median "${cold[@]}")
    f=$(median "${filling[@]}")
    m=$(median "${from_remote[@]}")
    w=$(median "${warm[@]}")
    echo "$what"
    printf '  %-52s %8.2f s\n' "cold build (empty cache, no remote)" "$c"
    printf '  %-52s %8.2f s  %6.1f%% of cold\n' "first machine, empty cache, writing the remote" \
        "$f" "$(percent "$f" "$c")"
    printf '  %-52s %8.2f s  %6.1f%% of cold\n' "second machine, empty cache, from the remote" \
        "$m" "$(percent "$m" "$c")"
    printf '  %-52s %8.2f s  %6.1f%% of cold, %.2fx the remote build\n' \
        "second machine again, warm local cache" "$w" "$(percent "$w" "$c")" \
        "$(awk -v a="$w" -v b="$m" 'BEGIN { print a / b }')"
done
