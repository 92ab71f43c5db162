program circles
  use constants, only: wp
  use report, only: area_line
  implicit none
  print '(a)', trim(area_line(2.0_wp))
end program circles
