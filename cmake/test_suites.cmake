# Lists a test program's suites and writes one ctest entry per suite, "<folder>/<Suite>", which
# runs the suite's tests in one process (--gtest_filter=<Suite>.*). Run after each link of the
# program. One process per suite instead of one per test: under the sanitizers a test program's
# start and its leak check at exit cost about half a second of CPU, more than most tests, so
# one process per test spent most of the test command's run on starting programs. Each entry
# writes GoogleTest's report to test-results/<folder>/<Suite>.xml in the work folder, from
# which the test command lists the tests that skipped (a skip passes inside its entry).
#
#   cmake -DPROGRAM=... -DFOLDER=... -DWORKDIR=... -DOUT=... -P test_suites.cmake
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
                WORKING_DIRECTORY ${WORKDIR}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# A suite's line starts at the first column and ends its name with a dot; a parameterised
# suite's line adds a comment ("  # TypeParam = ..."). The tests' lines are indented.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
if(NOT suites)
  message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()

set(content "")
foreach(suite IN LISTS suites)
  set(name "${FOLDER}/${suite}")
  string(APPEND content
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " ENVIRONMENT [==[SDL_VIDEODRIVER=offscreen;GTEST_OUTPUT=xml:${WORKDIR}/test-results/${FOLDER}/${suite}.xml]==])\n")
endforeach()
file(WRITE ${OUT} "${content}")
