module constants
  implicit none
  integer, parameter :: wp = selected_real_kind(12)
  real(wp), parameter :: pi = 3.14159265358979_wp
end module constants
