module vectors
  implicit none
contains
  pure real function dot(a, b)
    real, intent(in) :: a(:), b(:)
    dot = sum(a * b)
  end function dot
end module vectors
