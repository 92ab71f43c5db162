! Linked against mylib.lib, which the first run of the demo builds from stats.f90 and vectors.f90.
program report
  use stats
  implicit none
  real :: data(4) = [3.0, 4.0, 0.0, 0.0]
  print '(a, f6.2)', 'mean:', mean(data)
  print '(a, f6.2)', 'norm:', norm(data)
end program report
