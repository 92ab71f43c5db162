# `make deb` / `cpack -G DEB`: a Debian package of what `cmake --install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovra)
set(CPACK_PACKAGE_VERSION 4.0.0)
set(CPACK_PACKAGE_CONTACT "Kovra developers <kovra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fortran 90 compiler driver with its tools over GNU Fortran")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The toolkit runs these at build time; the driver itself needs only the C++ run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gfortran, binutils, libc6, libstdc++6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gdb, bash-completion")
include(CPack)
