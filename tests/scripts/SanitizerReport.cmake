# Runs the sanitizer report probe (PROBE) and checks what a report of the
# Check build type shows: the probe was optimised, and AddressSanitizer's
# report names the probe's file and the line of the bad read (LINE).
execute_process(COMMAND ${PROBE} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
set(report "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the probe's bad read went unreported:\n${report}")
endif()
string(FIND "${report}" "built optimised" optimised)
if(optimised EQUAL -1)
  message(FATAL_ERROR "the probe was built without optimisation:\n${report}")
endif()
string(FIND "${report}" "heap-use-after-free" reported)
string(FIND "${report}" "ReportProbe.cpp:${LINE}" located)
if(reported EQUAL -1 OR located EQUAL -1)
  message(FATAL_ERROR "the report does not name ReportProbe.cpp:${LINE}:\n${report}")
endif()
