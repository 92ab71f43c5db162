module report
  use constants, only: wp
  use conversions, only: circle_area
  implicit none
  private
  public :: area_line
contains
  function area_line(radius) result(line)
    real(wp), intent(in) :: radius
    character(len=60) :: line
    character(len=20) :: area_format
#ifdef Label_On_Include_Path
    include 'label.inc'
#else
    include 'include/label.inc'
#endif
    write (area_format, '(a, i0, a)') '(a, i0, a, f0.', Report_Digits, ')'
    write (line, area_format) label, nint(radius), ': ', circle_area(radius)
  end function area_line
end module report
