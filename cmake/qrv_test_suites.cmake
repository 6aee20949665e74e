# Run by CTest (through the include file qrv_tests writes) before the tests of one GoogleTest program:
# lists the program's tests and writes CTEST_FILE with one CTest test per GoogleTest suite,
# "<PREFIX><suite>", which runs that suite's tests in one process. A process of its own for every
# test cost about a second each in the checked build (start-up and the leak check at exit), most
# of a test pass on a small machine; the shuffled pass still runs each program whole.
# With EACH_TEST set, every test gets a process and a CTest test "<PREFIX><suite>.<test>" of its own:
# for programs whose tests each play the whole program, where start-up is nothing beside the test
# and one long suite would hold up a parallel pass.
# Inputs: TEST_EXECUTABLE, PREFIX, WORKING_DIR, TIMEOUT (seconds for each test of a suite), CTEST_FILE,
# EACH_TEST (optional).

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                TIMEOUT 60
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(REPLACE "\n" "\n    " listing "${listing}")
  message(FATAL_ERROR "Error listing the tests of ${TEST_EXECUTABLE} (${result}):\n    ${listing}")
endif()

# A suite line is "Suite." (typed suites add "  # TypeParam = ..."); its tests follow indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
set(tests)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)")
    math(EXPR count_${suite} "${count_${suite}} + 1")
    list(APPEND tests "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
if(EACH_TEST)
  foreach(test IN LISTS tests)
    set(name "${PREFIX}${test}")
    string(APPEND script
           "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${test}]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
           "TIMEOUT ${TIMEOUT} SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  endforeach()
  set(suites)
endif()
foreach(suite IN LISTS suites)
  set(name "${PREFIX}${suite}")
  math(EXPR limit "${TIMEOUT} * ${count_${suite}}")
  string(APPEND script
         "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
         "TIMEOUT ${limit})\n")
  # A suite of one test that skips itself shows as skipped, as that test did before.
  if(count_${suite} EQUAL 1)
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
