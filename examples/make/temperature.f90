module temperature
  use units, only: wp, kelvin_offset
  implicit none
contains
  pure real(wp) function to_kelvin(celsius)
    real(wp), intent(in) :: celsius
    to_kelvin = celsius + kelvin_offset
  end function to_kelvin
end module temperature
