module stats
  use vectors
  implicit none
contains
  pure real function mean(values)
    real, intent(in) :: values(:)
    mean = sum(values) / size(values)
  end function mean

  pure real function norm(values)
    real, intent(in) :: values(:)
    norm = sqrt(dot(values, values))
  end function norm
end module stats
