# Shared build rules: compiler settings, one static library per module folder, one test
# executable per module, benchmark and fuzz programs.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Code and static data of every executable stay below 4 GiB, so 32-bit pointer slots in
# memory images can hold addresses of the program's own objects.
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
add_compile_options(-fno-pie)
add_link_options(-no-pie)

add_compile_options(-Wall -Wextra)

set(QRV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
# Line tables only (-g1): sanitizer reports and debuggers still name file and line, at a fraction of
# the compile and link time of full debug information.
set(CMAKE_C_FLAGS_CHECKED "-O1 -g1" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_CHECKED "-O1 -g1" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_CHECKED "" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS_CHECKED "" CACHE STRING "" FORCE)
if(CMAKE_BUILD_TYPE STREQUAL "Checked")
  add_compile_options(${QRV_SAN_FLAGS})
  add_link_options(${QRV_SAN_FLAGS})
endif()

# The build the tests run is clean, so a new warning stops it where it appears. Only with the
# compiler the tests build with: another compiler's first look would stop a fuzz build. The option
# lets a branch that lands code beside others' build on while a warning it did not write is fixed.
option(QRV_WERROR "Stop the checked build at the first warning" ON)
if(QRV_WERROR AND CMAKE_BUILD_TYPE STREQUAL "Checked" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT FUZZ)
  add_compile_options(-Werror)
endif()

# Fuzz builds instrument every library for coverage and the sanitizers, not only the fuzz programs,
# so the readers under test give the fuzzer feedback and have their reads checked. The first
# finding of either sanitizer stops the run, so it leaves a reproducer.
if(FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -g)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# lld links the large test programs faster than the default linker (scripts/setup
# installs it).
find_program(QRV_LLD ld.lld)
if(QRV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Objects name their sources relative to the tree (__FILE__ from the tree's root, debug information
# from "."), so two clones in different folders compile the same bytes.
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=. -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

# The compiler cache keys on paths relative to the tree and leaves the build folder out, so a clone
# in another folder reuses this one's entries. Set for our launcher only: the user's own cache
# settings stay as they are for other projects.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(QRV_CCACHE_LAUNCHER env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${QRV_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QRV_CCACHE_LAUNCHER})
endif()

function(qrv_add_all_subdirectories root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(f ${lists})
    get_filename_component(dir ${f} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# A library compiles its sources in batches of QRV_MODULE_UNITY_BATCH files (0: the whole library in
# one unit, 1: each file alone), so the headers they share are parsed once a batch. A file's
# file-local names (anonymous namespaces, statics, using-declarations, macros) then meet the other
# files of its batch: give them names of their own, or share a helper through the module's _local.h.
# Files with their own compile options build alone by themselves.
set(QRV_MODULE_UNITY_BATCH 8 CACHE STRING "Library sources compiled together as one unit (0: whole library, 1: each alone)")
# Libraries whose files still define the same file-local names, so they compile each file alone
# until those names are made distinct (QRV_MODULE_UNITY_BATCH=0 shows them all).
set(QRV_MODULE_UNITY_CLASHES
    gamescripts uimovie)
function(qrv_unity_library target)
  if(NOT QRV_MODULE_UNITY_BATCH EQUAL 1 AND NOT target IN_LIST QRV_MODULE_UNITY_CLASHES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QRV_MODULE_UNITY_BATCH})
  endif()
endfunction()

# qrv_module(NAME name [RECURSE] [DEPS targets...] [PRIVATE_DEPS targets...])
# A static library of every .cpp/.c in the calling folder (and its sub-folders with RECURSE).
# Game code builds without exceptions; headers are included from src/.
function(qrv_module)
  cmake_parse_arguments(M "RECURSE" "NAME" "DEPS;PRIVATE_DEPS" ${ARGN})
  if(M_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${M_NAME} STATIC ${srcs})
  qrv_unity_library(${M_NAME})
  target_include_directories(${M_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${M_NAME} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} Threads::Threads PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# The modules that depend on each other: the upward edges listed in docs/dependencies.md close these
# cycles (one quoted list of modules per cycle; its "Link groups" say which calls close them). qrv_link_cycles links each cycle as one group of
# static libraries the linker rescans, as CMake documents for mutually dependent static libraries.
set(QRV_LINK_CYCLES
    "ai ai_script anim character compartment display game_logic gamescripts gfx input object physics player savegame scene shell smart_object sound staticmesh userinterface userinterface_vyx volume weapons"
)

# Called once, after every target exists. A module of a cycle leaves its partners to the group;
# every other target links the whole group in place of the cycle's modules it names (a module
# both inside and outside a group loses its own dependencies on the link line). The DEPS lines
# keep naming the modules each one includes.
function(qrv_link_cycles)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${found})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
  set(index 0)
  foreach(cycle IN LISTS QRV_LINK_CYCLES)
    string(REPLACE " " ";" members "${cycle}")
    string(REPLACE " " "," group "${cycle}")
    set(group_target qrv_link_cycle_${index})
    add_library(${group_target} INTERFACE)
    target_link_libraries(${group_target} INTERFACE "$<LINK_GROUP:RESCAN,${group}>")
    foreach(target IN LISTS targets)
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${target} ${property})
        if(NOT libs)
          continue()
        endif()
        set(links_member FALSE)
        foreach(member IN LISTS members)
          if(member IN_LIST libs)
            set(links_member TRUE)
          endif()
        endforeach()
        if(NOT links_member)
          continue()
        endif()
        list(REMOVE_ITEM libs ${members})
        if(NOT target IN_LIST members)
          list(APPEND libs ${group_target})
        endif()
        set_property(TARGET ${target} PROPERTY ${property} "${libs}")
      endforeach()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# Test sources cost far more to compile than the code they test (GoogleTest's macros expand into much
# code of their own), so a test program compiles its sources in batches of QRV_TEST_UNITY_BATCH files
# that share the header parse and GoogleTest's instantiations, and without the optimiser: the checked
# build keeps the sanitizers and -Werror on them, and both builds keep the code under test as it was.
set(QRV_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled together as one unit (1: each alone)")
# Test folders whose files would define the same file-local names in one unit (helpers in anonymous
# namespaces, overloads or using-declarations that meet), so they compile each file alone. Empty: every
# test folder builds in batches. A new clash shows as a "redefinition" or "ambiguous" error in a Unity/
# source; give the names their own, or move a shared helper into a header of the folder, rather than
# listing the folder here (QRV_TEST_UNITY_BATCH=0 puts a whole folder in one unit to find them all).
set(QRV_TEST_UNITY_CLASHES)
function(qrv_cheap_test_build target)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT folder IN_LIST QRV_TEST_UNITY_CLASHES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QRV_TEST_UNITY_BATCH})
  endif()
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# qrv_tests(NAME module [TIMEOUT seconds] [EACH_TEST] [DEPS targets...])
# One GoogleTest executable <module>_tests from the calling folder; one CTest test "<module>.<suite>"
# for each of its GoogleTest suites (cmake/qrv_test_suites.cmake, run by CTest when the program is
# newer than its list). A suite may take TIMEOUT seconds (default 300) for each of its tests; a
# longer limit is for programs whose tests play the whole program, which also take EACH_TEST: a
# process and a CTest test "<module>.<suite>.<test>" for each test.
function(qrv_tests)
  cmake_parse_arguments(T "EACH_TEST" "NAME;TIMEOUT" "DEPS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${T_NAME}_tests ${srcs})
  qrv_cheap_test_build(${T_NAME}_tests)
  target_include_directories(${T_NAME}_tests PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  # Every suite links the shared test support (golden pictures, the graphics fixture, low memory).
  target_link_libraries(${T_NAME}_tests PRIVATE ${T_DEPS} tools_testing GTest::gtest GTest::gmock GTest::gtest_main
                                                Threads::Threads)
  target_compile_definitions(${T_NAME}_tests PRIVATE QRV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(program [==[$<TARGET_FILE:${T_NAME}_tests>]==])
if(EXISTS \"\${program}\")
  if(NOT EXISTS [==[${ctest_file}]==] OR \"\${program}\" IS_NEWER_THAN [==[${ctest_file}]==]
     OR [==[${CMAKE_SOURCE_DIR}/cmake/qrv_test_suites.cmake]==] IS_NEWER_THAN [==[${ctest_file}]==])
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==] -DTEST_EXECUTABLE=\${program} -DPREFIX=${T_NAME}.
                            [==[-DWORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}]==] -DTIMEOUT=${T_TIMEOUT} -DEACH_TEST=${T_EACH_TEST}
                            [==[-DCTEST_FILE=${ctest_file}]==] -P [==[${CMAKE_SOURCE_DIR}/cmake/qrv_test_suites.cmake]==]
                    RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
      file(REMOVE [==[${ctest_file}]==])
      add_test(${T_NAME}_NOT_LISTED ${T_NAME}_NOT_LISTED)
      return()
    endif()
  endif()
  include([==[${ctest_file}]==])
else()
  add_test(${T_NAME}_NOT_BUILT ${T_NAME}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# qrv_bench(NAME name [DEPS targets...]): one Google Benchmark program from the calling folder.
function(qrv_bench)
  cmake_parse_arguments(B "" "NAME" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(bench_${B_NAME} ${srcs})
  target_include_directories(bench_${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# qrv_fuzz(NAME name SOURCE file [DEPS targets...]): one fuzz target. With -DFUZZ=ON (clang) the
# libFuzzer program fuzz_<name>; otherwise the program fuzz_replay_<name>, which runs the target's
# seeds (and the reproducers in the folder's regressions/, if any) through its entry point once, as
# the CTest test fuzz.<name>.
function(qrv_fuzz)
  cmake_parse_arguments(F "" "NAME;SOURCE" "DEPS" ${ARGN})
  if(FUZZ)
    set(target fuzz_${F_NAME})
    add_executable(${target} ${F_SOURCE})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  else()
    # Every replay program shares one compiled driver.
    if(NOT TARGET qrv_fuzz_replay_main)
      add_library(qrv_fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/fuzz/driver/replay_main.cpp)
    endif()
    set(target fuzz_replay_${F_NAME})
    add_executable(${target} ${F_SOURCE} $<TARGET_OBJECTS:qrv_fuzz_replay_main>)
    set(regressions)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/regressions)
      set(regressions ${CMAKE_CURRENT_SOURCE_DIR}/regressions)
    endif()
    add_test(NAME fuzz.${F_NAME} COMMAND ${target} ${regressions})
    # No other pass runs the seeds, so a replay keeps its leak check when a pass turns it off.
    set_tests_properties(fuzz.${F_NAME} PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=1")
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/fuzz/driver)
  target_link_libraries(${target} PRIVATE ${F_DEPS})
endfunction()
