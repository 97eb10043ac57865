# Runs a program with the dynamic loader reporting every library it maps,
# and fails when one of the given libraries is among them: the libraries the
# engine opens when first needed must cost a start-up nothing. Run with
# cmake -P:
#   -DPROGRAM=<program> -DARGUMENTS=<argument|argument...> -DLIBRARIES=<soname|soname...>
cmake_minimum_required(VERSION 3.20)
foreach(variable PROGRAM LIBRARIES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "FirstFrameLibraries.cmake needs -D${variable}=...")
  endif()
endforeach()
string(REPLACE "|" ";" libraries "${LIBRARIES}")
include(${CMAKE_CURRENT_LIST_DIR}/LoaderReport.cmake)
lark_loader_report(files log)

# The loader's lines read "<pid>: file=<name> [0];  needed by <object> [0]"
# or "... dynamically loaded by <object> [0]" (the semicolon dropped).
string(REGEX MATCHALL "file=[^ \t\r\n]+ \\[[0-9]+\\][ \t]*(needed|dynamically loaded) by [^\r\n]*" lines
  "${log}")
set(mapped "")
foreach(line ${lines})
  string(REGEX REPLACE "^file=([^ ]+) \\[[0-9]+\\][ \t]*(.*)$" "\\1 (\\2)" entry "${line}")
  string(REGEX REPLACE "^file=([^ ]+) .*$" "\\1" name "${line}")
  get_filename_component(name "${name}" NAME)
  if(name IN_LIST libraries)
    list(APPEND mapped "${entry}")
  endif()
endforeach()
if(mapped)
  list(REMOVE_DUPLICATES mapped)
  list(JOIN mapped "\n  " mapped)
  # As a notice, printed as it is; the error's own text is wrapped.
  message(NOTICE "${PROGRAM} maps libraries that are opened when first needed:\n  ${mapped}")
  message(FATAL_ERROR "libraries opened when first needed were mapped")
endif()
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "the dynamic loader reported no library for ${PROGRAM}")
endif()
message(STATUS "${PROGRAM} maps none of: ${libraries}")
