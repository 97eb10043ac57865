# Compiles a source that includes the engine's public headers with only the
# engine's include folders, then lists every header the compiler read and
# fails when one belongs to a library the engine keeps behind its platform
# layer. Run with cmake -P:
#   -DCXX=<compiler> -DINCLUDES=<folder|folder...> -DSOURCE=<file.cpp>
foreach(variable CXX INCLUDES SOURCE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "PublicHeaders.cmake needs -D${variable}=...")
  endif()
endforeach()

string(REPLACE "|" ";" folders "${INCLUDES}")
set(flags -std=c++17)
foreach(folder ${folders})
  list(APPEND flags "-I${folder}")
endforeach()

execute_process(COMMAND ${CXX} ${flags} -fsyntax-only ${SOURCE}
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not compile with the engine's include folders alone:\n${errors}")
endif()

execute_process(COMMAND ${CXX} ${flags} -M ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE dependencies ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the headers of ${SOURCE} failed:\n${errors}")
endif()

# Headers of the libraries that only the platform's sources may include.
set(platform_headers
  "/SDL2/" "/EGL/" "/curl/" "/freetype2/" "/ft2build\\.h" "/fontconfig/" "/vlc/" "/plist/"
  "/png\\.h" "/jpeglib\\.h" "/tiffio\\.h" "/webp/" "/zlib\\.h" "/minizip/" "/xxhash\\.h" "/openssl/")
string(REGEX REPLACE "[ \t\r\n\\\\]+" ";" dependencies "${dependencies}")
set(leaks "")
foreach(header ${dependencies})
  foreach(pattern ${platform_headers})
    if(header MATCHES "${pattern}")
      list(APPEND leaks "${header}")
      break()
    endif()
  endforeach()
endforeach()
if(leaks)
  list(JOIN leaks "\n  " leaks)
  message(FATAL_ERROR "The public headers pull in platform headers:\n  ${leaks}")
endif()
message(STATUS "${SOURCE}: the public headers compile on their own")
