# What "cmake --install" puts under a prefix: the tool with its man page (component
# "monofan", which the Debian package holds) and the library for other programs to build
# against (component "development"): headers, archive, CMake package and pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers a caller needs: text, files and byte streams, audio buffers, the reader and
# writer interfaces with the manager, exceptions, and what those include. The decoder, the
# format readers and writers with their packing helpers, the chunk parsers and the
# platform shims stay inside the library.
target_sources(zet PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}/src FILES
  src/zet/zet.h
  src/zet/audiofiles/AudioFileFormats.h
  src/zet/audiofiles/AudioFileReader.h
  src/zet/audiofiles/AudioFileWriter.h
  src/zet/audiofiles/AudioFilesManager.h
  src/zet/audiofiles/AudioFilesMetadata.h
  src/zet/audiofiles/metadata/CarriedChunks.h
  src/zet/audiofiles/SampleEncoding.h
  src/zet/containers/AudioBuffer.h
  src/zet/containers/AudioBufferBase.h
  src/zet/containers/AudioBufferReference.h
  src/zet/containers/HeapBlock.h
  src/zet/containers/MemoryBlock.h
  src/zet/files/File.h
  src/zet/files/FileArray.h
  src/zet/files/FileDescriptor.h
  src/zet/files/FileReader.h
  src/zet/files/FileWriter.h
  src/zet/files/InputStream.h
  src/zet/math/Vector.h
  src/zet/text/String.h
  src/zet/text/StringArray.h
  src/zet/text/StringPairArray.h
  src/zet/utils/Allocation.h
  src/zet/utils/Backtrace.h
  src/zet/utils/ConsoleLog.h
  src/zet/utils/Exception.h)

set(ZET_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zet)
install(TARGETS zet EXPORT zetTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT zetTargets NAMESPACE zet:: DESTINATION ${ZET_CMAKE_DIR} COMPONENT development)

# The archive needs libsndfile and libFLAC at link time exactly when it was built with them.
set(ZET_PKGCONFIG_REQUIRES "")
foreach(prefix_module SNDFILE:sndfile FLAC:flac)
  string(REPLACE ":" ";" prefix_module ${prefix_module})
  list(GET prefix_module 0 prefix)
  list(GET prefix_module 1 module)
  if(${prefix}_FOUND)
    set(ZET_WITH_${prefix} ON)
    list(APPEND ZET_PKGCONFIG_REQUIRES ${module})
  else()
    set(ZET_WITH_${prefix} OFF)
  endif()
endforeach()
list(JOIN ZET_PKGCONFIG_REQUIRES ", " ZET_PKGCONFIG_REQUIRES)
configure_package_config_file(cmake/zetConfig.cmake.in zetConfig.cmake INSTALL_DESTINATION ${ZET_CMAKE_DIR})
write_basic_package_version_file(zetConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zetConfig.cmake ${PROJECT_BINARY_DIR}/zetConfigVersion.cmake
  DESTINATION ${ZET_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds its prefix from where it lies, so any --prefix works.
file(RELATIVE_PATH ZET_PKGCONFIG_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZET_PKGCONFIG_TO_PREFIX ${ZET_PKGCONFIG_TO_PREFIX})
configure_file(cmake/zet.pc.in zet.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zet.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
# A program built with the library carries its licence.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)

if(TARGET monofan)
  install(TARGETS monofan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT monofan)
  install(FILES man/monofan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT monofan)
endif()
