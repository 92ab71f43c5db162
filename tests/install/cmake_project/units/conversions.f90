module conversions
  use constants, only: wp, pi
  implicit none
contains
  pure real(wp) function circle_area(radius)
    real(wp), intent(in) :: radius
    circle_area = pi * radius**2
  end function circle_area
end module conversions
