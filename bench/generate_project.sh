#!/usr/bin/env bash
# Writes a Fortran project for the timing scripts into <dir>, with a Makefile that has correct
# module dependencies.
#   independent: <count> sources that use no module of each other
#   chains:      module chains <depth> deep that meet in diamonds (each level uses two modules of
#                the level below), <count> modules per level
#   star:        module base, <count> modules that use it, and a program main that uses those
# usage: generate_project.sh independent|chains|star <dir> <count> [<depth>] [<procedures per file>]
set -euo pipefail

kind=${1:?kind}
dir=${2:?dir}
count=${3:?count}
depth=${4:-6}
procedures=${5:-40}
mkdir -p "$dir"

# One module of real weight: loops, array arithmetic and intrinsics in every procedure.
write_module() {
    local name=$1
    shift
    local uses=("$@")
    {
        echo "module $name"
        for u in "${uses[@]}"; do echo "  use $u"; done
        echo "  implicit none"
        echo "contains"
        for ((p = 1; p <= procedures; p++)); do
            cat <<FORTRAN
  subroutine ${name}_step_$p(a, b, n, total)
    integer, intent(in) :: n
    real(8), intent(inout) :: a(n), b(n)
    real(8), intent(out) :: total
    integer :: i, j
    total = 0d0
    do j = 1, 8
      do i = 2, n - 1
        a(i) = 0.25d0 * (a(i - 1) + 2d0 * a(i) + a(i + 1)) + sin(real(i * j, 8)) * $p
        b(i) = max(b(i), abs(a(i))) + merge(1d0, 0d0, mod(i, 3) == 0)
      end do
      total = total + sum(a(2:n - 1) * b(2:n - 1)) / real(n, 8)
    end do
    where (a > 1d3) a = 1d3
    select case (mod(n, 4))
    case (0)
      total = total + maxval(a)
    case (1)
      total = total - minval(b)
    case default
      total = total * 0.5d0
    end select
  end subroutine ${name}_step_$p
FORTRAN
        done
        echo "end module $name"
    } > "$dir/$name.f90"
}

sources=()
makefile_rules=()
case "$kind" in
independent)
    for ((i = 1; i <= count; i++)); do
        name=$(printf 'unit_%03d' "$i")
        write_module "$name"
        sources+=("$name.f90")
        makefile_rules+=("$name.o: $name.f90")
    done
    ;;
chains)
    for ((level = 1; level <= depth; level++)); do
        for ((i = 1; i <= count; i++)); do
            name=$(printf 'level%02d_%02d' "$level" "$i")
            deps=()
            if ((level > 1)); then
                deps+=("$(printf 'level%02d_%02d' $((level - 1)) "$i")")
                other=$((i % count + 1))
                ((other != i)) && deps+=("$(printf 'level%02d_%02d' $((level - 1)) "$other")")
            fi
            write_module "$name" "${deps[@]}"
            sources+=("$name.f90")
            rule="$name.o: $name.f90"
            for d in "${deps[@]}"; do rule+=" $d.o"; done
            makefile_rules+=("$rule")
        done
    done
    ;;
star)
    write_module base
    sources+=(base.f90)
    makefile_rules+=("base.o: base.f90")
    users=()
    for ((i = 1; i <= count; i++)); do
        name=$(printf 'user_%02d' "$i")
        write_module "$name" base
        sources+=("$name.f90")
        users+=("$name")
        makefile_rules+=("$name.o: $name.f90 base.o")
    done
    {
        echo "program main"
        for u in "${users[@]}"; do echo "  use $u"; done
        echo "  implicit none"
        echo "  print '(a)', 'built'"
        echo "end program main"
    } > "$dir/main.f90"
    sources+=(main.f90)
    makefile_rules+=("main.o: main.f90 ${users[*]/%/.o}")
    ;;
*)
    echo "unknown kind $kind" >&2
    exit 2
    ;;
esac

{
    # make's built-in FC (f77) would win over "FC ?= gfortran": only an FC given by the user does.
    echo "ifeq (\$(origin FC),default)"
    echo "FC = gfortran"
    echo "endif"
    echo "FFLAGS ?= -O0"
    echo "OBJECTS = ${sources[*]//.f90/.o}"
    echo "all: \$(OBJECTS)"
    echo "%.o: %.f90"
    printf '\t$(FC) $(FFLAGS) -c -o $@ $<\n'
    for rule in "${makefile_rules[@]}"; do echo "$rule"; done
} > "$dir/Makefile"

# The sources in an order that compiles one after another (definers first), and reversed.
printf '%s\n' "${sources[@]}" > "$dir/sources.txt"
