module shapes
  use constants, only: wp
  use geometry
  implicit none
  type :: circle
    real(wp) :: radius
  end type circle
contains
  real(wp) function area(c)
    type(circle), intent(in) :: c
    area = circle_area(c%radius)
  end function area
end module shapes
