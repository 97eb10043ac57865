# Runs a program where the dynamic loader first finds LIBRARY as STAND_IN (a
# file that is no library at all when STAND_IN is empty), and fails unless
# the program ends with status 1 and exactly one line of its output names
# the library (NAMED, LIBRARY when not given), that line matching REASON: a
# library every screen needs that cannot be opened ends the run at once,
# saying why. Run with cmake -P:
#   -DPROGRAM=<program> -DARGUMENTS=<argument|argument...> -DLIBRARY=<soname>
#   -DSTAND_IN=<file or empty> -DNAMED=<text or empty> -DREASON=<regular expression>
#   -DFOLDER=<scratch folder>
cmake_minimum_required(VERSION 3.20)
foreach(variable PROGRAM LIBRARY REASON FOLDER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "MissingLibrary.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
if(STAND_IN)
  file(COPY_FILE "${STAND_IN}" "${FOLDER}/${LIBRARY}")
else()
  file(WRITE "${FOLDER}/${LIBRARY}" "")
endif()

if(NOT NAMED)
  set(NAMED "${LIBRARY}")
endif()

string(REPLACE "|" ";" arguments "${ARGUMENTS}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${FOLDER}" ${PROGRAM} ${arguments}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE ";" "," output "${output}") # a semicolon would split the lines below
string(REPLACE "\n" ";" lines "${output}")
set(naming "")
foreach(line ${lines})
  string(FIND "${line}" "${NAMED}" at)
  if(NOT at EQUAL -1)
    list(APPEND naming "${line}")
  endif()
endforeach()
list(LENGTH naming count)
if(NOT result EQUAL 1 OR NOT count EQUAL 1 OR NOT naming MATCHES "${REASON}")
  message(FATAL_ERROR "with ${LIBRARY} that cannot be opened, ${PROGRAM} ended with ${result} "
    "(1 expected) and ${count} lines naming ${NAMED} (1 expected, matching \"${REASON}\"):\n${output}")
endif()
message(STATUS "${PROGRAM} ended with 1 and said: ${naming}")
