! Named first on the command line, compiled last: it needs every module of the example.
program main
  use constants, only: wp
  use shapes
  implicit none
  type(circle) :: c
  c = circle(2.0_wp)
  print '(a, f8.4)', 'Area of a circle of radius 2:', area(c)
end program main
