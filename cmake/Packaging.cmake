# Installation and the Debian package (bash scripts/package.sh): the programs
# in bin/, the report template, menu entries, the icon, manual pages, the udev
# rule for the adapter, the page on what the programs refuse or keep, and the
# package's copyright and changelog.
#
# A new program needs its name in VRD_PROGRAMS and its manual page
# (resources/man/NAME.1); a program with a window also has a menu entry
# (resources/desktop/lowercase-name.desktop), the command-line ones have none.

set(VRD_PROGRAMS StatisticVRD SetupVRD vrd-stat vrd-setup vrd-sim)

set(CPACK_PACKAGE_NAME vrd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zorvex <vrd@zorvex.invalid>")
set(VRD_DOC_DIR share/doc/${CPACK_PACKAGE_NAME})
set(VRD_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)

# Debian wants manual pages and the changelog compressed, without a name or
# time stamp in the gzip header so that the package builds the same twice.
set(VRD_GZIPPED)
function(vrd_gzip source target)
  add_custom_command(OUTPUT ${target}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${target}
    COMMAND gzip -9nf ${target}
    DEPENDS ${source} VERBATIM)
  set(VRD_GZIPPED ${VRD_GZIPPED} ${target}.gz PARENT_SCOPE)
endfunction()

foreach(program IN LISTS VRD_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION bin)
  vrd_gzip(${PROJECT_SOURCE_DIR}/resources/man/${program}.1 ${VRD_PACKAGING_DIR}/man/${program}.1)
  install(FILES ${VRD_PACKAGING_DIR}/man/${program}.1.gz DESTINATION share/man/man1)
  string(TOLOWER ${program} entry)
  set(entry ${PROJECT_SOURCE_DIR}/resources/desktop/${entry}.desktop)
  if(EXISTS ${entry})
    install(FILES ${entry} DESTINATION share/applications)
  endif()
endforeach()

# ReportTemplate::DefaultPath looks here, ../share/statisticvrd from bin/.
install(FILES ${PROJECT_SOURCE_DIR}/resources/report.fr3 DESTINATION share/statisticvrd)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/vrd.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/udev/60-vrd-ftdi.rules DESTINATION lib/udev/rules.d)
# The collection service: a download when an adapter is plugged in, and a
# timer (disabled) for terminals on fixed adapters; both wait for
# /etc/vrd/collect.conf, whose example goes with the documentation.
install(FILES ${PROJECT_SOURCE_DIR}/resources/systemd/vrd-collect@.service
              ${PROJECT_SOURCE_DIR}/resources/systemd/vrd-collect.service
              ${PROJECT_SOURCE_DIR}/resources/systemd/vrd-collect.timer
        DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/resources/systemd/collect.conf.example DESTINATION ${VRD_DOC_DIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright DESTINATION ${VRD_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides DESTINATION share/lintian/overrides RENAME vrd)
# What the programs refuse or keep, for the technician; the manual pages point here.
install(FILES ${PROJECT_SOURCE_DIR}/docs/behaviour.md DESTINATION ${VRD_DOC_DIR})
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${VRD_PACKAGING_DIR}/changelog.in @ONLY)
vrd_gzip(${VRD_PACKAGING_DIR}/changelog.in ${VRD_PACKAGING_DIR}/changelog)
install(FILES ${VRD_PACKAGING_DIR}/changelog.gz DESTINATION ${VRD_DOC_DIR})
add_custom_target(vrd-packaging-files ALL DEPENDS ${VRD_GZIPPED})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGE_VENDOR zorvex)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service software for the VRD breath-alcohol checkpoint terminal")
set(CPACK_PACKAGE_DESCRIPTION
  "StatisticVRD downloads the event log of a breath-alcohol checkpoint terminal
through an FTDI USB-serial adapter into a test database, shows it in a
filtered grid, prints it and exchanges it with other PCs. vrd-stat does the
same from the command line, vrd-sim plays a terminal on a pseudo-terminal for
tests and demonstrations. A udev rule gives FTDI adapters to the group
dialout, keeps ModemManager away from them and lowers their latency timer.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link come from dpkg-shlibdeps; Qt's SQLite driver
# is a plugin loaded at run time, so no binary names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, adduser")
# Metric-compatible Arial for report.fr3 and Qt's own dialogs in Russian
# (libpq, for a test database on a shared server, is linked: dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, qt6-translations-l10n")
# After installing, udev applies the rule to an adapter already plugged in.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/resources/debian/postinst")
include(CPack)
