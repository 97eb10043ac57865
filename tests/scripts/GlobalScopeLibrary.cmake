# Runs a program with the dynamic loader reporting the lookup scopes of every
# object it maps, and fails when the given library stands in the global
# scope (an object's "scope 0"), through which the symbols of every library
# opened later are looked up first. The library must be mapped: a program
# that never opens it proves nothing. Run with cmake -P:
#   -DPROGRAM=<program> -DARGUMENTS=<argument|argument...> -DLIBRARY=<soname>
cmake_minimum_required(VERSION 3.20)
foreach(variable PROGRAM LIBRARY)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "GlobalScopeLibrary.cmake needs -D${variable}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/LoaderReport.cmake)
lark_loader_report(scopes log)

# The loader's lines read "<pid>: object=<path> [0]", then "<pid>:  scope 0:
# <path> <path>..." and, for an object opened on its own, "scope 1: ...".
string(REGEX MATCHALL "object=[^ \t\r\n]+" objects "${log}")
set(mapped FALSE)
foreach(object ${objects})
  get_filename_component(name "${object}" NAME)
  if(name STREQUAL LIBRARY)
    set(mapped TRUE)
  endif()
endforeach()
if(NOT mapped)
  message(FATAL_ERROR "${PROGRAM} never mapped ${LIBRARY}")
endif()

string(REGEX MATCHALL "scope 0:[^\r\n]*" scopes "${log}")
foreach(scope ${scopes})
  string(REGEX REPLACE "^scope 0:[ \t]*" "" scope "${scope}")
  string(REGEX REPLACE "[ \t]+" ";" members "${scope}")
  foreach(member ${members})
    get_filename_component(name "${member}" NAME)
    if(name STREQUAL LIBRARY)
      message(NOTICE "${PROGRAM} has ${LIBRARY} in its global scope:\n  ${member}")
      message(FATAL_ERROR "a library kept out of the global scope stands in it")
    endif()
  endforeach()
endforeach()
message(STATUS "${PROGRAM} keeps ${LIBRARY} out of its global scope")
