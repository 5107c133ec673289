# Runs "tplcheck parse PAGE" and compares its output with PAGE's .dump file
# (the page's path with ".html" replaced by ".dump").
string(REGEX REPLACE "\\.html$" ".dump" expected_file "${PAGE}")
execute_process(COMMAND "${TPLCHECK}" parse "${PAGE}"
  OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
if(status GREATER 1 OR NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "tplcheck failed (${status}): ${errors}")
endif()
file(READ "${expected_file}" expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "dump of ${PAGE} differs from ${expected_file}\n--- expected\n${expected}\n--- actual\n${actual}")
endif()
