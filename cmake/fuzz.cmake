# The libFuzzer build (QINGHE_FUZZ, the `fuzz` preset): clang only. Every library is built with
# the fuzzer's coverage instrumentation and ASan + UBSan; the targets in fuzz/ add libFuzzer's main.
option(QINGHE_FUZZ "Build the libFuzzer targets of fuzz/ (clang only)" OFF)

if(QINGHE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QINGHE_FUZZ needs clang (configure with the fuzz preset or CXX=clang++)")
  endif()
  if(QINGHE_SANITIZE)
    message(FATAL_ERROR "QINGHE_FUZZ brings its own sanitizers: leave QINGHE_SANITIZE off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
