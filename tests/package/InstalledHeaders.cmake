# Fails when the engine's installed headers (lark.h among them) hold a header
# that serves its sources only: one from a libraries/ folder, one that
# includes the own header of a library the engine opens when first needed
# (those its libraries/ folders include), or one that includes an engine
# header which is not installed beside it (a new opened-library class put
# elsewhere includes core/libraries/SharedLibrary.h). Run with cmake -P:
#   -DSOURCE=<the engine's sources, lark/> and either
#   -DFOLDER=<installed headers, include/lark> or
#   -DTREE=<a configured build tree> -DPREFIX=<an empty folder>, which
#   installs the tree's headers alone (component lark_headers) there first.
cmake_minimum_required(VERSION 3.20)
if(NOT DEFINED SOURCE)
  message(FATAL_ERROR "InstalledHeaders.cmake needs -DSOURCE=...")
endif()
if(DEFINED TREE)
  file(REMOVE_RECURSE ${PREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${TREE} --prefix ${PREFIX} --component lark_headers
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Installing the headers of ${TREE} failed:\n${errors}")
  endif()
  set(FOLDER ${PREFIX}/include/lark)
endif()
get_filename_component(SOURCE ${SOURCE} ABSOLUTE)
get_filename_component(FOLDER ${FOLDER} ABSOLUTE)
if(NOT EXISTS ${FOLDER}/lark.h)
  message(FATAL_ERROR "No lark.h in ${FOLDER}")
endif()

# The own headers of the opened libraries: what their classes include.
file(GLOB_RECURSE opened_classes ${SOURCE}/*/libraries/*.h)
set(library_headers "")
foreach(class ${opened_classes})
  file(STRINGS ${class} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]+\\.h>")
  foreach(line ${lines})
    string(REGEX REPLACE ".*<([^>]+)>.*" "\\1" header "${line}")
    list(APPEND library_headers ${header})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES library_headers)
if(NOT library_headers)
  message(FATAL_ERROR "No opened library's header found under ${SOURCE}/*/libraries")
endif()

file(GLOB_RECURSE installed RELATIVE ${FOLDER} ${FOLDER}/*.h)
list(SORT installed)
set(faults "")
foreach(header ${installed})
  if(header MATCHES "(^|/)libraries/")
    list(APPEND faults "${header}: from a libraries/ folder")
  endif()
  file(STRINGS ${FOLDER}/${header} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "<([^>]+)>")
      set(included ${CMAKE_MATCH_1})
      if(included IN_LIST library_headers)
        list(APPEND faults "${header}: includes <${included}>, an opened library's own header")
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      set(included ${CMAKE_MATCH_1})
      if(NOT EXISTS ${FOLDER}/${included})
        list(APPEND faults "${header}: includes \"${included}\", which is not installed")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "Installed headers that serve the engine's sources only:\n  ${faults}")
endif()
list(LENGTH installed count)
message(STATUS "${FOLDER}: ${count} installed headers, none of an opened library")
