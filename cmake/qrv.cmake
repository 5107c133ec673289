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
#   Programs call it after add_executable; qrv_test does it for tests.
# qrv_test(NAME [LABELS ...] [LIBS ...]): a GoogleTest program built from NAME.cpp,
#   registered with CTest. Its labels are the directory name plus LABELS.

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

function(qrv_test name)
  cmake_parse_arguments(ARG "ONE_RUN" "" "LABELS;LIBS" ${ARGN})
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  qrv_keep_classes(${name})
  # ONE_RUN: the program is one CTest test, so the real servers its suite
  # starts (dovecot, an SMTP server) start once instead of once per test.
  if(ARG_ONE_RUN)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES LABELS "${area};${ARG_LABELS}")
    return()
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 30)
  # gtest_discover_tests flattens list-valued properties, so the labels are
  # set by a script that CTest runs after the discovered tests are known.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${area};${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()
