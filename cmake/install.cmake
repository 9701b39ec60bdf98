# `cmake --install` layout and the Debian package of both programs (`make package`).
# The programs go to bin/, what the app reads at run time to share/qinghe/; qinghe finds the
# latter from its own file (see cmd/resource_root.h). Text is drawn with the system's Roboto and
# Noto Sans CJK TC through fontconfig, so the fonts are package dependencies, not files here.
install(TARGETS qinghe qinghe-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/images DESTINATION ${QINGHE_INSTALL_RESOURCEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/Icon-xxxhdpi.png DESTINATION ${QINGHE_INSTALL_RESOURCEDIR})
# The web console's page, which qinghe-server finds the same way (server/console/console_files.h).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/server/console/web/ DESTINATION
  ${QINGHE_INSTALL_RESOURCEDIR}/console)
# The web app's files from the web build, when it ran; qinghe-server serves them at /app/
# (server/api/webapp_files.h).
install(DIRECTORY ${QINGHE_WEBAPP_BUILD_DIR}/ DESTINATION ${QINGHE_INSTALL_RESOURCEDIR}/webapp
  OPTIONAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qinghe)
set(CPACK_PACKAGE_VENDOR "青禾坊")
set(CPACK_PACKAGE_CONTACT "青禾坊 <${QINGHE_FEEDBACK_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "青禾坊: vegetarian-restaurant finder for Taiwan, with its backend server")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "qinghe lists the vegetarian stores around you in Taiwan by distance or rating, browses them\n"
  "by county and town, searches them by name and lists vegetarian events and videos, in a\n"
  "phone-shaped window or headless through a scripted flow. qinghe-server is its backend:\n"
  "HTTP with an embedded SQLite database, demo data and local stand-ins for its services.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries come from dpkg-shlibdeps; the fonts are looked up by name at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-roboto-unhinted")
include(CPack)
