# cmake -P installer_resources_test.cmake: the numbers of the version record from version texts.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/LibWeaveResources.cmake)

set(cases
  "3.1 RC 2=3,1,0,0"
  "1.0 PR 1.0=1,0,0,0"
  "2.5 pages=2,5,0,0"
  "1.2.3.4=1,2,3,4"
  "1.2.3.4.5=1,2,3,4"
  "2..5=2,0,0,0"
  "4.=4,0,0,0"
  "007.010=7,10,0,0"
  "0.0=0,0,0,0"
  "65535.65536=65535,65535,0,0"
  "123456789012345678901234.1=65535,1,0,0"
  "v2.1=0,0,0,0"
  " 1.0=0,0,0,0"
  "=0,0,0,0"
  "10beta=10,0,0,0")
set(failures 0)
foreach(case IN LISTS cases)
  string(FIND "${case}" "=" at REVERSE)
  string(SUBSTRING "${case}" 0 ${at} text)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${case}" ${from} -1 expected)
  _libweave_numeric_version("${text}" got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "\"${text}\": got ${got}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

set(rc_cases "plain=plain" "say \"hi\"=say \"\"hi\"\"" "C:\\PB\\=C:\\\\PB\\\\")
foreach(case IN LISTS rc_cases)
  string(FIND "${case}" "=" at)
  string(SUBSTRING "${case}" 0 ${at} text)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${case}" ${from} -1 expected)
  _libweave_rc_text("${text}" got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "rc text of \"${text}\": got \"${got}\", expected \"${expected}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
_libweave_rc_text("two\nlines" got)
if(NOT got STREQUAL "two lines")
  message(SEND_ERROR "rc text keeps a line break: \"${got}\"")
endif()
_libweave_sign_command(got "C:/x/Setup.exe" sign -in @FILE@ -out @FILE@.signed)
if(NOT got STREQUAL "sign;-in;C:/x/Setup.exe;-out;C:/x/Setup.exe.signed")
  message(SEND_ERROR "sign command: \"${got}\"")
endif()
message(STATUS "numeric versions and resource texts checked")
