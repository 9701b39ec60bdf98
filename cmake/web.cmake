# The browser build (emscripten): the header-only libraries come from the build machine, copied
# into the build tree so that no other host header is on the include path; there are no threads.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "cmake/web.cmake is for the emscripten toolchain")
endif()

set(QINGHE_WEB_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(COPY /usr/include/nlohmann DESTINATION ${QINGHE_WEB_HEADERS})
file(COPY /usr/include/utf8cpp/utf8 /usr/include/utf8cpp/utf8.h DESTINATION ${QINGHE_WEB_HEADERS})

add_library(qinghe_web_nlohmann INTERFACE)
target_include_directories(qinghe_web_nlohmann SYSTEM INTERFACE ${QINGHE_WEB_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS qinghe_web_nlohmann)
add_library(qinghe_web_utf8 INTERFACE)
target_include_directories(qinghe_web_utf8 SYSTEM INTERFACE ${QINGHE_WEB_HEADERS})
add_library(utf8::cpp ALIAS qinghe_web_utf8)
add_library(qinghe_web_threads INTERFACE)
add_library(Threads::Threads ALIAS qinghe_web_threads)

# A thrown exception is caught as on the desktop (emscripten aborts on throw by default).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
