#!/bin/sh
# The compile rule of kovra.cmake: kovra-compile.sh <driver> <source> <output> [switches...]
# This edition's driver names no object (-o is fixed): it writes <name>.obj beside the source it
# is given. So it is given a copy in a directory of the output's own, headed by a line marker
# that gives gfortran's messages and the debugging information the source's real name, with the
# source's directory on gfortran's include path, where the source itself would have it; the
# object it writes is renamed to the output.
driver=$1 source=$2 output=$3
shift 3
case $source in
*/*) source_dir=${source%/*} ;;
*) source_dir=. ;;
esac
case $source in
/*) real_name=$source ;;
*) real_name=$(pwd)/$source ;;
esac
work=$output.kovra
copy=$work/${source##*/}
mkdir -p "$work" || exit 1
{ printf '# 1 "%s"\n' "$real_name" && cat "$source"; } >"$copy" || exit 1
"$driver" -nco -c "$copy" -zbe "-I$source_dir" "$@" || exit
mv -f "${copy%.*}.obj" "$output"
