# find_package(lark): the engine's static library as lark::lark, with the
# libraries it links found again on this machine.
include("${CMAKE_CURRENT_LIST_DIR}/LarkDependencies.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/larkTargets.cmake")
