program convert
  use units, only: wp
  use temperature, only: to_kelvin
  implicit none
  print '(a, f7.2)', '20 C in K:', to_kelvin(20.0_wp)
end program convert
