# The Debian package, read at the end of the top-level CMakeLists.txt once every
# install rule is known. make package (or cpack -G DEB in the build folder)
# writes adc786_VERSION-1_ARCH.deb.
#
# The package holds both drivers in /usr/lib/adc786. libnt786.so, the name the
# program loads through its RUNPATH, is not a file of the package: postinst
# makes it a link of the alternative "adc786-driver", with the port driver
# as the default and the simulated board beside it, and prerm takes both
# away again. `update-alternatives --config adc786-driver` switches.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME adc786)
set(CPACK_PACKAGE_VENDOR "adc786 developers")
set(CPACK_PACKAGE_CONTACT "${ADC786_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "terminal utility for the Model 786 20-bit A/D converter board")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "adc786 sets up, tests and uses the Model 786, a 20-bit analog-to-digital
converter board, from a full-screen terminal program: find and calibrate
the board at its I/O address, watch one input as a live millivolt meter
with its noise statistics and effective resolution, or run timed
multi-channel scans and save them as text.
The board is reached through a driver library: the real board through Linux
port I/O (the default, needs root or CAP_SYS_RAWIO), or a simulated board
that runs everything without hardware. update-alternatives --config
adc786-driver chooses between them.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${ADC786_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)

# The run-time libraries (the ncurses runtime, libstdc++, libc) as dpkg
# works them out from what the program and the drivers link; a machine
# without dpkg-shlibdeps gets the same list by hand.
find_program(ADC786_DPKG_SHLIBDEPS dpkg-shlibdeps)
# adc786 plot's PNG comes from PLplot's cairo device, a module PLplot loads
# at run time, which dpkg cannot see: it is named here.
if(ADC786_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "plplot-driver-cairo")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libncursesw6 (>= 6), libtinfo6 (>= 6), libplplot17, plplot-driver-cairo, libstdc++6 (>= 12), libgcc-s1")
endif()

# Everything but the chosen driver's libnt786.so, with the package's own files
# (component debian), in one package.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
list(REMOVE_ITEM CPACK_COMPONENTS_ALL chosen_driver)
list(APPEND CPACK_COMPONENTS_ALL debian)
list(REMOVE_DUPLICATES CPACK_COMPONENTS_ALL)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(ADC786_PACKAGE_LIBDIR ${CPACK_PACKAGING_INSTALL_PREFIX}/lib/adc786)
configure_file(${CMAKE_CURRENT_LIST_DIR}/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/prerm.in ${CMAKE_BINARY_DIR}/packaging/prerm @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/postrm.in ${CMAKE_BINARY_DIR}/packaging/postrm @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/packaging/postinst ${CMAKE_BINARY_DIR}/packaging/prerm
  ${CMAKE_BINARY_DIR}/packaging/postrm)
# The drivers live in a folder of their own, found through the program's
# RUNPATH, never through the loader's cache: no ldconfig call.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_LDCONFIG OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
