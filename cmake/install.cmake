# `cmake --install` layout and the Debian packages (`make package`): qinghe, the app, and
# qinghe-server, the backend, each from a CPack component of its own (app, server) with its own
# shared-library dependencies, man page, copyright and changelog.
# The programs go to bin/, what the app reads at run time to share/qinghe/; qinghe finds the
# latter from its own file (see cmd/resource_root.h). Text is drawn with the system's Roboto and
# Noto Sans CJK TC through fontconfig, so the fonts are package dependencies, not files here.

# The programs are linked with full RELRO: every symbol is bound at start, then read-only.
foreach(program qinghe qinghe-server)
  target_link_options(${program} PRIVATE LINKER:-z,relro,-z,now)
endforeach()

install(TARGETS qinghe RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/images DESTINATION ${QINGHE_INSTALL_RESOURCEDIR}
  COMPONENT app)
install(FILES ${CMAKE_SOURCE_DIR}/Icon-xxxhdpi.png DESTINATION ${QINGHE_INSTALL_RESOURCEDIR}
  COMPONENT app)

# The server draws its demo pictures itself; it reads the web console's page, which it finds the
# same way (server/console/console_files.h), and the web app's files from the web build, when it ran;
# qinghe-server serves them at /app/ (server/api/webapp_files.h).
install(TARGETS qinghe-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/server/console/web/ DESTINATION
  ${QINGHE_INSTALL_RESOURCEDIR}/console COMPONENT server)
install(DIRECTORY ${QINGHE_WEBAPP_BUILD_DIR}/ DESTINATION ${QINGHE_INSTALL_RESOURCEDIR}/webapp
  OPTIONAL COMPONENT server)

set(QINGHE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# The server as a system service: its unit, configuration file and logrotate file, at the
# absolute places systemd, the package's conffiles and logrotate read (packaging/server/).
option(QINGHE_INSTALL_SERVICE
  "install qinghe-server's systemd unit, /etc/qinghe/qinghe-server.conf and its logrotate file" ON)
if(QINGHE_INSTALL_SERVICE)
  install(FILES ${QINGHE_PACKAGING_DIR}/server/qinghe-server.service
    DESTINATION /lib/systemd/system COMPONENT server)
  install(FILES ${QINGHE_PACKAGING_DIR}/server/qinghe-server.conf
    DESTINATION /etc/qinghe COMPONENT server)
  install(FILES ${QINGHE_PACKAGING_DIR}/server/qinghe-server.logrotate
    DESTINATION /etc/logrotate.d RENAME qinghe-server COMPONENT server)
endif()

include(cmake/man_pages.cmake)

# Each package's copyright and changelog.Debian.gz in /usr/share/doc/PACKAGE.
set(QINGHE_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${QINGHE_DOC_DIR})
add_custom_command(OUTPUT ${QINGHE_DOC_DIR}/changelog.Debian.gz
  COMMAND gzip -9nc ${QINGHE_PACKAGING_DIR}/changelog > ${QINGHE_DOC_DIR}/changelog.Debian.gz
  DEPENDS ${QINGHE_PACKAGING_DIR}/changelog
  COMMENT "The packages' changelog.Debian.gz")
add_custom_target(qinghe_package_docs ALL DEPENDS ${QINGHE_DOC_DIR}/changelog.Debian.gz)
foreach(pair app:qinghe server:qinghe-server)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${QINGHE_PACKAGING_DIR}/copyright ${QINGHE_DOC_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qinghe)
set(CPACK_PACKAGE_VENDOR "青禾坊")
set(CPACK_PACKAGE_CONTACT "青禾坊 <${QINGHE_FEEDBACK_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE qinghe)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Shared libraries come from dpkg-shlibdeps, for each package its own program's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_APP_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SERVER_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME qinghe)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION misc)
# The fonts are looked up by name at run time.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-roboto-unhinted")
string(CONCAT CPACK_COMPONENT_APP_DESCRIPTION
  "vegetarian-restaurant finder for Taiwan\n"
  "qinghe lists the vegetarian stores around you in Taiwan by distance or\n"
  "rating, browses them by county and town, searches them by name and lists\n"
  "vegetarian events and videos, in a phone-shaped window or headless through\n"
  "a scripted flow. Its backend is the package qinghe-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME qinghe-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS logrotate)
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "nginx-light | nginx")
string(CONCAT CPACK_COMPONENT_SERVER_DESCRIPTION
  "backend server of the qinghe vegetarian-restaurant finder\n"
  "qinghe-server answers the qinghe app over HTTP with JSON, on an embedded\n"
  "SQLite database or on PostgreSQL, and serves the operators' web console\n"
  "and the app's web build. It runs as the systemd service\n"
  "qinghe-server.service, configured in /etc/qinghe/qinghe-server.conf.")
# CPack (3.25) marks no file as a conffile by itself: packaging/server/conffiles lists the two under
# /etc. The maintainer scripts enable and start the service on the first installation.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  "${QINGHE_PACKAGING_DIR}/server/conffiles;${QINGHE_PACKAGING_DIR}/server/postinst;${QINGHE_PACKAGING_DIR}/server/prerm;${QINGHE_PACKAGING_DIR}/server/postrm")
include(CPack)
