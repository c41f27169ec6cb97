# The Debian package of both programs: `cpack -G DEB` in the build directory.
# Library dependencies come from dpkg-shlibdeps (dpkg-dev); what the programs
# load at run time without linking it (libarchive, which the archive reader
# opens on first use; expat and libxlsxwriter, which reading and writing
# workbooks open on first use; Qt's SVG plug-ins, for the window's icon; and
# the Japanese font its labels ask for) is declared by hand.

set(CPACK_PACKAGE_NAME quelbin)
set(CPACK_PACKAGE_VENDOR "Quelbin")
set(QUELBIN_PACKAGE_CONTACT "Quelbin maintainers <maintainers@quelbin.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${QUELBIN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert Japanese postal codes to addresses")
set(CPACK_PACKAGE_DESCRIPTION
    "Quelbin turns Japanese seven-digit postal codes into addresses, from the\n\
postal service's nationwide list ken_all.csv. The package holds the window\n\
program quelbin and the command-line program quelbin-cli.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quelbin)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13, libexpat1, libxlsxwriter4")
if(QUELBIN_BUILD_GUI)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6svg6, fonts-ipafont-gothic")
endif()

include(CPack)
