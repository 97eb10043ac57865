# Builds the node area's source with a compiler and a sanitizer into a small
# program (fixtures/nodearea/NodeAreaProbe.cpp) that takes a node, gives it
# back and reads it, and fails unless the node came from where WHERE says
# ("on the heap", "in the node area") and, with a sanitizer, the sanitizer
# reported the read: under a sanitizer the heap serves every node, so that
# it watches each one. Run with cmake -P:
#   -DCXX=<compiler> -DSANITIZER=<address|thread|none> -DWHERE=<text>
#   -DSOURCE=<the project's folder> -DFOLDER=<scratch folder>
cmake_minimum_required(VERSION 3.20)
foreach(variable CXX SANITIZER WHERE SOURCE FOLDER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "NodeAreaHeap.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
set(flags -std=c++17 -g -O1 -pthread)
if(NOT SANITIZER STREQUAL "none")
  list(APPEND flags -fsanitize=${SANITIZER})
endif()
execute_process(COMMAND ${CXX} ${flags} -DLARK_NODE_AREA -I${SOURCE}/lark
  ${SOURCE}/tests/scripts/fixtures/nodearea/NodeAreaProbe.cpp ${SOURCE}/lark/scene/NodeArea.cpp
  -o ${FOLDER}/probe
  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the probe could not be built with ${CXX} ${flags}:\n${output}")
endif()

# The sanitizers' own settings, whatever the test's environment holds.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ASAN_OPTIONS --unset=TSAN_OPTIONS ${FOLDER}/probe
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "the node is ${WHERE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "built with ${CXX} ${flags}, the probe's node is not ${WHERE}:\n${output}")
endif()
if(NOT SANITIZER STREQUAL "none")
  string(FIND "${output}" "heap-use-after-free" reported)
  if(reported EQUAL -1 OR result EQUAL 0)
    message(FATAL_ERROR "built with ${CXX} ${flags}, the sanitizer did not report the node read after it was given back:\n${output}")
  endif()
endif()
message(STATUS "built with ${CXX} ${flags}: the node is ${WHERE}")
