# Settings supplied with the build, compiled into one generated header.
# Local defaults point at qinghe-server and its stand-ins on 127.0.0.1:8818.
set(QINGHE_PRE_URL "http://127.0.0.1:8818/v1/" CACHE STRING "Backend base URL (PRE_URL)")
set(QINGHE_GEOCODER_HOST "http://127.0.0.1:8818/" CACHE STRING "Geocoding host; the app appends maps/api/geocode/json")
set(QINGHE_YOUTUBE_API_BASE "http://127.0.0.1:8818/youtube/v3/" CACHE STRING "YouTube Data API base")
set(QINGHE_THUMBNAIL_BASE "http://127.0.0.1:8818/vi/" CACHE STRING "YouTube thumbnail base, ending in vi/")
set(QINGHE_YOUTUBE_WATCH_URL "https://www.youtube.com/watch" CACHE STRING "YouTube watch page; the app appends ?v=<video id>")
set(QINGHE_API_KEY "" CACHE STRING "YouTube Data API key (secret: never commit a real one)")
set(QINGHE_GEOCODER_KEY "" CACHE STRING "Geocoding API key (secret: never commit a real one)")
set(QINGHE_AD_UNIT "ca-app-pub-0000000000000000/0000000000" CACHE STRING "Advertising unit id")
set(QINGHE_ANALYTICS_ID "UA-00000000-0" CACHE STRING "Usage-analytics tracking id")
set(QINGHE_STORE_PAGE_URL "https://play.google.com/store/apps/details?id=tw.qinghe.app" CACHE STRING "The app's page in the store")
set(QINGHE_APPLE_MAPS_URL "http://maps.apple.com/" CACHE STRING "Apple Maps web address")
set(QINGHE_FEEDBACK_EMAIL "feedback@qinghe.example" CACHE STRING "Feedback e-mail address")
set(QINGHE_COPYRIGHT "Copyright © 2026 青禾坊" CACHE STRING "Copyright notice")

# Each value goes into a C++ string literal: backslashes and quotes are escaped first.
foreach(setting PRE_URL GEOCODER_HOST YOUTUBE_API_BASE THUMBNAIL_BASE API_KEY GEOCODER_KEY AD_UNIT
                ANALYTICS_ID STORE_PAGE_URL APPLE_MAPS_URL FEEDBACK_EMAIL COPYRIGHT
                YOUTUBE_WATCH_URL)
  string(REPLACE "\\" "\\\\" escaped "${QINGHE_${setting}}")
  string(REPLACE "\"" "\\\"" escaped "${escaped}")
  set(QINGHE_${setting}_LITERAL "${escaped}")
endforeach()

# Where `cmake --install` puts the programs and their resources; the program finds the latter
# relative to its own folder.
include(GNUInstallDirs)
set(QINGHE_INSTALL_RESOURCEDIR ${CMAKE_INSTALL_DATADIR}/qinghe)
file(RELATIVE_PATH QINGHE_RESOURCES_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/qinghe)
# The web build's output, which qinghe-server serves at /app/ when no installed copy is found.
set(QINGHE_WEBAPP_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/web/webapp CACHE PATH
  "the folder of the web app's built files")

string(REPLACE "\\" "\\\\" QINGHE_SOURCE_DIR_LITERAL "${CMAKE_SOURCE_DIR}")
string(REPLACE "\"" "\\\"" QINGHE_SOURCE_DIR_LITERAL "${QINGHE_SOURCE_DIR_LITERAL}")

set(QINGHE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/settings.h.in ${QINGHE_GENERATED_DIR}/qinghe/settings.h @ONLY)
add_library(qinghe_settings INTERFACE)
target_include_directories(qinghe_settings INTERFACE ${QINGHE_GENERATED_DIR})
