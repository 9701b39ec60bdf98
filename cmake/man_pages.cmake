# The man pages qinghe(1) and qinghe-server(1), made from each program's --help and --version by
# help2man when the program is built, gzipped into build/man/man1/ and installed with the program.
find_program(QINGHE_HELP2MAN help2man)
if(NOT QINGHE_HELP2MAN)
  message(STATUS "No man pages: help2man is not installed (tools/install-deps.sh)")
  return()
endif()
set(QINGHE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${QINGHE_MAN_DIR}/man1)
# The pages' date is that of the changelog's newest entry.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^.*>  " "" changed "${trailer}")
execute_process(COMMAND date -d "${changed}" +%s OUTPUT_VARIABLE QINGHE_MAN_EPOCH
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# qinghe_man_page(TARGET COMPONENT NAME INCLUDE): TARGET's page, NAME its one-line summary,
# INCLUDE help2man's file of further sections. help2man runs its program through the shell,
# here the script that prints TARGET's help.
function(qinghe_man_page target component name include)
  set(page ${QINGHE_MAN_DIR}/man1/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 SOURCE_DATE_EPOCH=${QINGHE_MAN_EPOCH}
            ${QINGHE_HELP2MAN} --no-info --no-discard-stderr --section 1 --name ${name}
            --include ${include} --output ${page}
            "${CMAKE_SOURCE_DIR}/packaging/man/help_text.sh $<TARGET_FILE:${target}>"
    COMMAND gzip -9nf ${page}
    DEPENDS ${target} ${include} ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/packaging/man/help_text.sh
    COMMENT "The man page ${target}(1)" VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

qinghe_man_page(qinghe app "vegetarian-restaurant finder for Taiwan"
  ${CMAKE_SOURCE_DIR}/packaging/man/qinghe.h2m)
qinghe_man_page(qinghe-server server "backend server of the qinghe app"
  ${CMAKE_SOURCE_DIR}/packaging/man/qinghe-server.h2m)
