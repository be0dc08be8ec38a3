# Install rules and the Debian package (scripts/package runs cpack in build/).
#
# /usr/bin: vexapbx, linemap and the simulated exchange as vexapbx-sim.
# /usr/share: menu entries, icons, AppStream data, man pages, the manual, the
# sample documentation set and sample data; /usr/share/doc/vexapbx: README,
# copyright, changelog. Dependencies are computed from the binaries.

set(VEXA_PKG ${PROJECT_SOURCE_DIR}/packaging)
set(VEXA_PKG_OUT ${CMAKE_BINARY_DIR}/packaging)
set(VEXA_SHARE share/vexapbx)
set(VEXA_DOC share/doc/vexapbx)

install(TARGETS vexapbx linemap pbxsim RUNTIME DESTINATION bin)
# pbxsim is a name other packages may well use; installed, the simulator is
# vexapbx-sim (renamed after the target was installed and stripped).
install(CODE [[
  set(bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(RENAME "${bin}/pbxsim" "${bin}/vexapbx-sim")
]])

# Text files that carry the version and the build date, and what is shipped
# gzip-compressed (man pages, the changelog, the README): made at configure
# time, from sources that make CMake configure again when they change. The
# project's one version is PROJECT_VERSION; the date is the build's, or
# SOURCE_DATE_EPOCH's when that is set (a reproducible build).
set(VERSION ${PROJECT_VERSION})
set(VEXA_VERSION ${PROJECT_VERSION})
string(TIMESTAMP VEXA_ISO_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VEXA_MAN_DATE "%B %Y" UTC)
string(TIMESTAMP VEXA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
function(vexa_packaged_file source target)
  cmake_parse_arguments(F "GZIP" "" "" ${ARGN})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  configure_file(${source} ${VEXA_PKG_OUT}/${target} @ONLY)
  if(F_GZIP)
    # -n: no name or time stamp inside, so the package is reproducible.
    execute_process(COMMAND gzip -9nf ${VEXA_PKG_OUT}/${target} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endfunction()

foreach(page vexapbx linemap vexapbx-sim)
  vexa_packaged_file(${VEXA_PKG}/man/${page}.1 man/${page}.1 GZIP)
  install(FILES ${VEXA_PKG_OUT}/man/${page}.1.gz DESTINATION share/man/man1)
endforeach()

foreach(app vexapbx linemap)
  install(FILES ${VEXA_PKG}/desktop/org.vexapbx.${app}.desktop DESTINATION share/applications)
  vexa_packaged_file(${VEXA_PKG}/metainfo/org.vexapbx.${app}.metainfo.xml
    metainfo/org.vexapbx.${app}.metainfo.xml)
  install(FILES ${VEXA_PKG_OUT}/metainfo/org.vexapbx.${app}.metainfo.xml DESTINATION share/metainfo)
  install(FILES ${VEXA_PKG}/icons/${app}.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${VEXA_PKG}/icons/hicolor/${size}x${size}/apps/${app}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
endforeach()

# The shipped README is the user's, not the source tree's.
vexa_packaged_file(${VEXA_PKG}/doc/changelog doc/changelog GZIP)
vexa_packaged_file(${VEXA_PKG}/doc/README doc/README GZIP)
install(FILES ${VEXA_PKG_OUT}/doc/changelog.gz ${VEXA_PKG_OUT}/doc/README.gz
  ${VEXA_PKG}/doc/copyright DESTINATION ${VEXA_DOC})

# The sample documentation set and data, and the manual.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/Doc DESTINATION ${VEXA_SHARE})
install(FILES ${PROJECT_SOURCE_DIR}/data/cos.dat ${PROJECT_SOURCE_DIR}/data/MetaKey.ini
  ${PROJECT_SOURCE_DIR}/data/Trunk.dat ${PROJECT_SOURCE_DIR}/data/Class.dat
  ${PROJECT_SOURCE_DIR}/data/Alarms.ini
  ${PROJECT_SOURCE_DIR}/data/directory.xls ${PROJECT_SOURCE_DIR}/data/sample.rc
  DESTINATION ${VEXA_SHARE})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/manual DESTINATION ${VEXA_SHARE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexapbx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# F1 and the Help image open the manual through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_CONTACT "VEXA console developers <vexapbx-dev@example.org>")
# cpack indents the lines after the synopsis and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "maintenance console for a VEXA telephone exchange
vexapbx talks to the maintenance port of a VEXA telephone exchange (PBX)
over a serial line: a terminal screen, daily capture files and a monthly
log, automatic login, meta keys, telephone and trunk operations, routing
tables, a shared remote terminal, NMS forwarding, a telnet client and
viewers for the archive and the exchange's documentation.

linemap turns the exchange's RC dump into a workbook, a text copy or
cos.dat, the service file the console needs. vexapbx-sim simulates an
exchange on a pseudo-terminal for training and demonstrations.")
include(CPack)
