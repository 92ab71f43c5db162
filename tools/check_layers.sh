#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own: `check_layers.sh [source root]`.
# An include is followed as the compiler finds it: beside the including file first, then from
# the root of its tree (driver/ or toolkit/), so "../options/option.hpp" counts as options/.
#
# The driver's layers, from the bottom: support, platform, host, options, core; each may include
# only its own and lower ones.
# The toolkit's: common at the bottom, then cache (the store the tools' result caches share), then
# one folder per tool (and the run-time objects); a tool's folder may include common, cache and
# itself, never another tool's.
# Every folder of both trees must be in a layer. Includes that leave their tree are not judged.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

driver_layers=(support platform host options core)
toolkit_tools=(binder debugger front_end import_library librarian linker resources runtime)

# Sets rank to the rank of a folder in its tree (higher is above), or to "" when the folder is in
# no layer. The helpers answer in variables: the check runs no subshell per include.
rank_of() {
    local tree=$1 folder=$2 i
    rank=""
    if [[ $tree == driver ]]; then
        for ((i = 0; i < ${#driver_layers[@]}; i++)); do
            [[ ${driver_layers[i]} == "$folder" ]] && rank=$i
        done
    elif [[ $folder == common ]]; then
        rank=0
    elif [[ $folder == cache ]]; then
        rank=1
    else
        for i in "${toolkit_tools[@]}"; do
            [[ $i == "$folder" ]] && rank=2
        done
    fi
    return 0
}

# Sets normal to a relative path without "." and ".."; fails when ".." leaves the source root.
normalise() {
    local part
    local -a parts=()
    local IFS=/
    for part in $1; do
        case $part in
        '' | .) ;;
        ..)
            ((${#parts[@]} > 0)) || return 1
            unset 'parts[${#parts[@]}-1]'
            ;;
        *) parts+=("$part") ;;
        esac
    done
    normal="${parts[*]}"
}

# Sets target to the file (relative to the source root) an include names, as the compiler would
# find it, or to "" when it is none of the source root's files (a system or test header).
resolve() {
    local includer_dir=$1 tree=$2 form=$3 name=$4
    target=""
    if [[ $form == '"' ]] && normalise "$includer_dir/$name" && [[ -f $root/$normal ]]; then
        target=$normal
    elif normalise "$tree/$name" && [[ -f $root/$normal ]]; then
        target=$normal
    fi
    return 0
}

status=0
fail() {
    echo "$1"
    status=1
}

cd "$root"
mapfile -t files < <(find driver toolkit -type f \
    \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.def' \) | sort)

# tree, folder and rank of a file of the source root
place_of() {
    tree=${1%%/*}
    local rest=${1#*/}
    folder=${rest%%/*}
    [[ $rest == */* ]] || folder=""
    rank_of "$tree" "$folder"
}

for file in "${files[@]}"; do
    place_of "$file"
    [[ -n $rank ]] || fail "$file: $tree/$folder/ is in no layer (name it in tools/check_layers.sh)"
done

while IFS= read -r hit; do
    file=${hit%%:*}
    hit=${hit#*:}
    line=${hit%%:*}
    directive=${hit#*:}
    [[ $directive =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] ||
        continue
    place_of "$file"
    own_folder=$folder own_rank=$rank
    [[ -n $own_rank ]] || continue
    resolve "${file%/*}" "$tree" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    [[ -n $target && ${target%%/*} == "$tree" ]] || continue
    place_of "$target"
    [[ $folder == "$own_folder" ]] && continue
    if [[ -z $rank || $rank -gt $own_rank ]]; then
        fail "$file:$line: $own_folder/ must not include $folder/ (a layer above it): $directive"
    elif [[ $rank -eq $own_rank ]]; then
        fail "$file:$line: $own_folder/ must not include $folder/ (another tool): $directive"
    fi
done < <(grep -n -H '^[[:space:]]*#[[:space:]]*include' "${files[@]}" || true)
exit $status
