// The run-time objects the driver names ("kovinit.obj", "kovinitw.obj", "zfsold.obj",
// "ziskw.obj") are empty on Linux: gfortran's own start-up code and run-time library do their work.
