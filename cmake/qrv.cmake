# Helpers shared by every directory's CMakeLists.txt.
#
# qrv_library(NAME [CLASSES] [EXCLUDE file.cpp ...] [LIBS ...]): a static library
#   of every .cpp in the current directory except unit tests (*_test.cpp),
#   program entry points (*_main.cpp) and the files named after EXCLUDE (those
#   of a smaller library of the same directory). CLASSES marks a library whose
#   persistent classes register themselves from static initialisers: nothing
#   refers to those object files, so programs must take the whole archive or
#   the classes would be missing.
# qrv_keep_classes(TARGET): links every CLASSES library that TARGET uses whole.
#   Programs call it after add_executable; the test programs get it from
#   qrv_test_program.
# qrv_test(NAME [ONE_RUN] [LABELS ...] [LIBS ...]): the GoogleTest tests of NAME.cpp,
#   registered with CTest. Its labels are the directory name plus LABELS.
#   The sources of one directory's qrv_test calls are built into one test
#   program, <directory>_tests, made at the end of the directory (see below);
#   NAME is the object library of NAME.cpp, which takes the compile
#   definitions, options and dependencies that NAME alone needs.
# qrv_test_folder(): called by a directory whose subdirectories are its rooms
#   (platform/, store/, synccontrol/, framework/, modules/schedule/) before
#   it adds them: the rooms' qrv_test sources join the folder's one program,
#   <folder>_tests, and their tests carry the folder's name and
#   "<folder>/<room>" as labels, so that `ctest -L framework` still selects
#   every test of the folder.

function(qrv_library name)
  cmake_parse_arguments(ARG "CLASSES" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_(test|main)\\.cpp$")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_CLASSES)
    set_property(GLOBAL APPEND PROPERTY QRV_CLASS_LIBRARIES ${name})
  endif()
endfunction()

function(qrv_keep_classes target)
  get_property(libraries GLOBAL PROPERTY QRV_CLASS_LIBRARIES)
  foreach(library IN LISTS libraries)
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${library} WHOLE_ARCHIVE)
  endforeach()
endfunction()

# The code under test keeps the build's optimisation and debug information;
# the tests' own code, mostly GoogleTest's macros, gains nothing from them.
# At -O1 with line tables it compiles in a third less time than at -O2 -g;
# under the sanitizers, whose checks the optimiser would then work through,
# at -O0 in less than half the time of -O1. Failures still name their lines.
function(qrv_test_compile_options target)
  if(QRV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  else()
    # GCC 12 takes some inlined std::string copies in the tests for reads
    # and writes past their ends at -O1, which they are not; a real one
    # would fail under the sanitizers.
    target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo,Release>:-O1;-g1>"
      $<$<CXX_COMPILER_ID:GNU>:-Wno-array-bounds;-Wno-stringop-overflow>)
  endif()
endfunction()

# The store and the calendar's maps at -O3 in the plain tree: a bulk build
# of a calendar (tens of thousands of records made, checked against the
# facilities' bookings and committed) runs through many small functions and
# loops that -O3 inlines, unrolls and vectorises, for some 6 % of its time.
# The sanitizer trees keep -O1, and the tests' own code keeps its options
# (a target's options come after its directory's).
function(qrv_hot_code)
  if(NOT QRV_SANITIZE)
    add_compile_options("$<$<CONFIG:RelWithDebInfo,Release>:-O3>")
  endif()
endfunction()

# main() of every test program, which lets a filter pattern "NAME.cpp" stand
# for the tests of one source.
add_library(qrv_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/test_program_main.cpp)
target_link_libraries(qrv_test_main PUBLIC GTest::gtest PRIVATE GTest::gmock)
qrv_test_compile_options(qrv_test_main)
# GoogleTest and the standard headers most tests include, compiled once per
# tree and taken by every test source: parsing them was some 45 % of a test
# source's compile. A header compiled with other options than a source's is
# refused loudly (-Winvalid-pch under -Werror), so every test source must
# keep exactly these options. The compiler cache can only trust a
# precompiled header it is told to, so these compiles say so.
target_precompile_headers(qrv_test_main PRIVATE
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <chrono> <cstdlib> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <sstream> <string> <thread> <utility> <vector>)
function(qrv_test_launcher target)
  if(CCACHE_PROGRAM)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
  endif()
endfunction()
qrv_test_launcher(qrv_test_main)

macro(qrv_test_folder)
  set(QRV_TEST_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
endmacro()

function(qrv_test name)
  cmake_parse_arguments(ARG "ONE_RUN;NO_PCH" "COST" "LABELS;LIBS" ${ARGN})
  # The directory whose program takes this source: the folder of a room,
  # else the source's own directory.
  set(owner ${CMAKE_CURRENT_SOURCE_DIR})
  if(QRV_TEST_FOLDER)
    set(owner ${QRV_TEST_FOLDER})
  endif()
  get_filename_component(area ${owner} NAME)
  if(NOT owner STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    get_filename_component(room ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    list(PREPEND ARG_LABELS ${area}/${room})
  endif()
  add_library(${name} OBJECT ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  qrv_test_compile_options(${name})
  # NO_PCH: a source whose libraries define feature macros of their own
  # (ncurses' _XOPEN_SOURCE) would see other system headers.
  if(NOT ARG_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM qrv_test_main)
  endif()
  qrv_test_launcher(${name})
  set_property(TARGET ${name} PROPERTY QRV_TEST_LABELS "${area};${ARG_LABELS}")
  set_property(TARGET ${name} PROPERTY QRV_TEST_ONE_RUN ${ARG_ONE_RUN})
  # COST: about how many seconds the source's tests take. Without a record
  # of earlier runs CTest starts tests in the order they were added, which
  # leaves a long one that comes late to the end of a stage, where fewer and
  # fewer others run beside it; a cost starts it among the first.
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  set_property(TARGET ${name} PROPERTY QRV_TEST_COST ${ARG_COST})
  get_property(tests DIRECTORY ${owner} PROPERTY QRV_TESTS)
  if(NOT tests)
    cmake_language(DEFER DIRECTORY ${owner} CALL qrv_test_program)
  endif()
  set_property(DIRECTORY ${owner} APPEND PROPERTY QRV_TESTS ${name})
endfunction()

# One program per directory (a folder of rooms counts as one directory)
# holds the tests of all its qrv_test calls:
# linking some two hundred programs, each statically with the libraries it
# tests, cost nearly a tenth of a cold build, twice (plain and sanitizers).
# Every test still runs alone: CTest starts the program once per test case
# with --gtest_filter=Suite.Case, as gtest_discover_tests does for a program
# of its own, and a ONE_RUN suite runs as --gtest_filter=NAME.cpp, which the
# program's main() turns into the tests defined in NAME.cpp. Discovery runs
# once per source with that filter, so each test case carries the labels of
# the qrv_test call that named its source. The program takes whole every
# class library known when the directory ends, and any library that a
# source's own target was told to take whole.
function(qrv_test_program)
  get_property(tests DIRECTORY PROPERTY QRV_TESTS)
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(program ${area}_tests)
  add_executable(${program})
  target_link_libraries(${program} PRIVATE ${tests} qrv_test_main)
  qrv_keep_classes(${program})
  foreach(test IN LISTS tests)
    get_target_property(libraries ${test} LINK_LIBRARIES)
    foreach(library IN LISTS libraries)
      # A library may be declared after this directory.
      get_target_property(override ${test} LINK_LIBRARY_OVERRIDE_${library})
      if(override)
        set_property(TARGET ${program} PROPERTY LINK_LIBRARY_OVERRIDE_${library} ${override})
      endif()
      # An object library's objects reach only a target that links it itself.
      if(TARGET ${library})
        get_target_property(type ${library} TYPE)
        if(type STREQUAL "OBJECT_LIBRARY")
          target_link_libraries(${program} PRIVATE ${library})
        endif()
      endif()
    endforeach()
  endforeach()
  foreach(test IN LISTS tests)
    get_target_property(labels ${test} QRV_TEST_LABELS)
    get_target_property(one_run ${test} QRV_TEST_ONE_RUN)
    get_target_property(cost ${test} QRV_TEST_COST)
    # ONE_RUN: the source is one CTest test, so the real servers its suite
    # starts (dovecot, an SMTP server) start once instead of once per test.
    if(one_run)
      add_test(NAME ${test} COMMAND ${program} --gtest_filter=${test}.cpp
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${test} PROPERTIES LABELS "${labels}" COST ${cost})
      continue()
    endif()
    gtest_discover_tests(${program}
      TEST_FILTER ${test}.cpp
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      TEST_LIST ${test}_TESTS
      DISCOVERY_TIMEOUT 30)
    # gtest_discover_tests flattens list-valued properties, so the labels are
    # set by a script that CTest runs after the discovered tests are known.
    set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${test}_labels.cmake)
    file(WRITE ${label_script}
      "if(${test}_TESTS)\n  set_tests_properties(\${${test}_TESTS} PROPERTIES LABELS \"${labels}\" COST ${cost})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
  endforeach()
endfunction()
