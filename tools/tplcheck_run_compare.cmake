# Runs "tplcheck run --time T PAGE ARGS..." and compares its output byte for
# byte with PAGE's .out file. ARGS are the lines of PAGE's .args file, when
# there is one; T is 2004-03-02 10:00:00 UTC, so dates in the pages are fixed.
string(REGEX REPLACE "\\.html$" ".out" expected_file "${PAGE}")
string(REGEX REPLACE "\\.html$" ".args" args_file "${PAGE}")
set(args)
if(EXISTS "${args_file}")
  file(STRINGS "${args_file}" args)
endif()
execute_process(COMMAND "${TPLCHECK}" run --time 1078221600 "${PAGE}" ${args}
  OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
if(status GREATER 1 OR NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "tplcheck failed (${status}): ${errors}")
endif()
file(READ "${expected_file}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "page ${PAGE} differs from ${expected_file}\n--- expected\n${expected}\n--- actual\n${actual}")
endif()
