# Install rules: `cmake --install build --prefix P`.
#
# Components:
#   Library  the shared library (versioned, with its SONAME), its public headers with the host
#            declarations and the export header, the CMake package and the pkg-config file
#   RefHost  the reference host (librefhost, the reference viewer and scene headers)
#   Win32    the Win32 subset on a virtual desktop (libzelwin32 and its declarations)
# The library is linked against the host and the Win32 libraries as against import libraries;
# a host application that brings its own installs only Library. The package links
# ZelMMediaCapture::ZelMMediaCapture to our stand-ins when their components are installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ZelMMediaCapture)
set(ZEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZelMMediaCapture)

# Versioned libraries that find each other in their installed directory.
foreach(target ZelMMediaCapture refhost zelwin32)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
endforeach()
set_target_properties(refhost PROPERTIES EXPORT_NAME RefHost)
set_target_properties(zelwin32 PROPERTIES EXPORT_NAME Win32)

# The library and the headers a consumer includes: the chief headers of capture/, grab/ and
# dialog/, the export header and the host declarations they are written against.
install(TARGETS ZelMMediaCapture EXPORT ZelMMediaCaptureTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Library
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Library
  INCLUDES DESTINATION ${ZEL_INSTALL_INCLUDEDIR})
install(FILES ZelMMediaCaptureExport.h DESTINATION ${ZEL_INSTALL_INCLUDEDIR} COMPONENT Library)
install(FILES capture/ZelMMediaCaptureViewer.h
  DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/capture COMPONENT Library)
install(FILES grab/ZelMMediaXGrab.h grab/ZelMMediaXGrabImage.h grab/ZelMMediaDisplayResolution.h
  DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/grab COMPONENT Library)
install(FILES dialog/ZelMMediaCaptureSizeDialog.h
  DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/dialog COMPONENT Library)
install(DIRECTORY host/ DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/host COMPONENT Library
  FILES_MATCHING PATTERN "*.h")

# The stand-ins, each a component of its own.
install(TARGETS refhost EXPORT ZelMMediaCaptureRefHostTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT RefHost
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT RefHost
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT RefHost
  INCLUDES DESTINATION ${ZEL_INSTALL_INCLUDEDIR} ${ZEL_INSTALL_INCLUDEDIR}/host)
install(FILES refhost/RefViewer.h refhost/RefScene.h refhost/DialogDriver.h
  DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/refhost COMPONENT RefHost)
# The dialog texts, which an installed librefhost finds from its own directory.
set(ZEL_INSTALL_RESOURCEDIR ${CMAKE_INSTALL_DATADIR}/ZelMMediaCapture/resources)
install(DIRECTORY refhost/resources/ DESTINATION ${ZEL_INSTALL_RESOURCEDIR} COMPONENT RefHost)
file(RELATIVE_PATH ZEL_RESOURCES_FROM_LIBDIR /prefix/${CMAKE_INSTALL_LIBDIR}
  /prefix/${ZEL_INSTALL_RESOURCEDIR})
target_compile_definitions(refhost PRIVATE
  REFHOST_INSTALLED_RESOURCE_DIR="${ZEL_RESOURCES_FROM_LIBDIR}")
install(TARGETS zelwin32 EXPORT ZelMMediaCaptureWin32Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Win32
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Win32
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Win32
  INCLUDES DESTINATION ${ZEL_INSTALL_INCLUDEDIR})
install(FILES win32/ZelWin32.h DESTINATION ${ZEL_INSTALL_INCLUDEDIR}/win32 COMPONENT Win32)

# The CMake package: find_package(ZelMMediaCapture CONFIG [COMPONENTS RefHost Win32]).
install(EXPORT ZelMMediaCaptureTargets NAMESPACE ZelMMediaCapture::
  DESTINATION ${ZEL_INSTALL_CMAKEDIR} COMPONENT Library)
install(EXPORT ZelMMediaCaptureRefHostTargets NAMESPACE ZelMMediaCapture::
  DESTINATION ${ZEL_INSTALL_CMAKEDIR} COMPONENT RefHost)
install(EXPORT ZelMMediaCaptureWin32Targets NAMESPACE ZelMMediaCapture::
  DESTINATION ${ZEL_INSTALL_CMAKEDIR} COMPONENT Win32)
configure_package_config_file(cmake/ZelMMediaCaptureConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZelMMediaCaptureConfig.cmake
  INSTALL_DESTINATION ${ZEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZelMMediaCaptureConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZelMMediaCaptureConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ZelMMediaCaptureConfigVersion.cmake
  DESTINATION ${ZEL_INSTALL_CMAKEDIR} COMPONENT Library)

# pkg-config: zelmmediacapture, and one file per stand-in. The files find their prefix from
# their own place, so that the installed tree can move.
file(RELATIVE_PATH ZEL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZEL_PC_TO_PREFIX "${ZEL_PC_TO_PREFIX}")
set(ZEL_PC_PREFIX "\${pcfiledir}/${ZEL_PC_TO_PREFIX}")
function(zel_install_pkgconfig name component)
  configure_file(cmake/${name}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${component})
endfunction()
zel_install_pkgconfig(zelmmediacapture Library)
zel_install_pkgconfig(zelmmediacapture-refhost RefHost)
zel_install_pkgconfig(zelmmediacapture-win32 Win32)
