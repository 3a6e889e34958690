# The excerpt of a Debian copyright file that the Windows zip carries for each library inside
# Qt's DLLs (cmake/licence-excerpt.cmake), on a small copyright file: the paragraphs of the
# library's files and the texts of every licence they name, nothing else; and a refusal where
# the file names nothing under the folder or lacks a licence's text.
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -P licence_excerpt_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/cmake/licence-excerpt.cmake)
if(DEFINED EXCERPT_DIR)  # one run, as a child, for the cases that must fail
  vorn_licence_excerpt(${EXCERPT_COPYRIGHT} ${EXCERPT_DIR} ${WORK}/refused.txt "header")
  return()
endif()

set(data ${SOURCE}/tests/data/licence)
file(MAKE_DIRECTORY ${WORK})
set(fails 0)
vorn_licence_excerpt(${data}/copyright src/3rdparty/zz/ ${WORK}/zz.txt "The licence of zz:")
file(READ ${WORK}/zz.txt got)
file(READ ${data}/zz.expected want)
if(got STREQUAL want)
  message(STATUS "ok   the excerpt for src/3rdparty/zz/ is ${data}/zz.expected")
else()
  message(STATUS "FAIL the excerpt for src/3rdparty/zz/:\n${got}")
  math(EXPR fails "${fails} + 1")
endif()

file(WRITE ${WORK}/no-text.copyright "Files: src/3rdparty/yy/*\nCopyright: 2000 Someone\nLicense: Missing\n")
# Each case: the copyright file, the folder, what the refusal says.
set(cases "${WORK}/no-text.copyright|src/3rdparty/yy/|has no text of the licence Missing"
          "${data}/copyright|src/3rdparty/other/|names nothing under src/3rdparty/other/")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 copyright)
  list(GET case 1 dir)
  list(GET case 2 refusal)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DWORK=${WORK} -DEXCERPT_COPYRIGHT=${copyright}
                          -DEXCERPT_DIR=${dir} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  string(REPLACE "\n" " " err "${err}")
  string(REGEX REPLACE " +" " " err "${err}")
  if(NOT status EQUAL 0 AND err MATCHES "${refusal}")
    message(STATUS "ok   ${dir} in ${copyright} is refused: ${refusal}")
  else()
    message(STATUS "FAIL ${dir} in ${copyright}: status ${status}, ${err}")
    math(EXPR fails "${fails} + 1")
  endif()
endforeach()
if(fails GREATER 0)
  message(FATAL_ERROR "${fails} check(s) failed")
endif()
