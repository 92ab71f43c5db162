! The conversion factors the other modules share.
module units
  implicit none
  integer, parameter :: wp = selected_real_kind(12)
  real(wp), parameter :: kelvin_offset = 273.15_wp
end module units
