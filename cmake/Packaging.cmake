# "cpack -G DEB" in a build folder makes the Debian package of the tool: monofan and its
# man page, depending on the shared libraries that the binary links (libsndfile and libFLAC
# when the build found them), as dpkg-shlibdeps reads them from the binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME monofan)
set(CPACK_PACKAGE_VENDOR "the monofan developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split a multichannel audio file into mono files")
# The long text of Debian's description, below the summary line.
set(CPACK_DEBIAN_MONOFAN_DESCRIPTION "monofan writes each channel of a multichannel audio file (WAV, BWF, RF64,
AIFF, FLAC through libFLAC, and Wave64 and CAF through libsndfile) to a mono
file of its own, in the input's format, sample rate and bit depth. Existing
files are moved to the trash, never overwritten.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The library's headers, archive and build files are for developers: not in this package.
set(CPACK_COMPONENTS_ALL monofan)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_MONOFAN_PACKAGE_NAME monofan)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the monofan developers <monofan@localhost>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# Debian's place for the licence and the changelog, compressed as Debian wants. They go into
# the package and into an install of this component by name, not into a plain install.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in debian/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/debian/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT monofan EXCLUDE_FROM_ALL)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian's manuals are compressed; "cmake --install" leaves the page as it is.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CompressManualPages.cmake)
include(CPack)
