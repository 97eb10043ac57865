# Shared by the checks that run a program with the dynamic loader reporting
# what it does (FirstFrameLibraries.cmake, GlobalScopeLibrary.cmake).
#
# lark_loader_report(<what> <variable>): runs PROGRAM with ARGUMENTS
# ("argument|argument...") under LD_DEBUG=<what> and sets <variable> to the
# loader's report, its semicolons dropped (they would split the lines as a
# list). A program that fails ends the check.
function(lark_loader_report what variable)
  string(REPLACE "|" ";" arguments "${ARGUMENTS}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=${what} ${PROGRAM} ${arguments}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE log)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${arguments} failed (${result}):\n${log}")
  endif()
  string(REPLACE ";" "" log "${log}")
  set(${variable} "${log}" PARENT_SCOPE)
endfunction()
