# What an installer carries beside its code, for libweave_add_installer (cmake/LibWeaveInstaller.cmake):
# the icon, the application manifest (res/installer.manifest) and a version record made from the
# build's own texts, and the signing of the finished file.

# _libweave_numeric_version(<text> <out>): the four numbers of a version record from a version
# text: its leading numbers, separated by dots, at most four of them, each at most 65535, the
# missing ones 0. "3.1 RC 2" gives 3,1,0,0; "1.2.3.4.5" gives 1,2,3,4; "2..5" gives 2,0,0,0; a text
# that does not begin with a digit ("v2", "", " 1.0") gives 0,0,0,0.
function(_libweave_numeric_version text out)
  set(numbers)
  string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" lead "${text}")
  if(NOT lead STREQUAL "")
    string(REPLACE "." ";" parts "${lead}")
    foreach(part IN LISTS parts)
      list(LENGTH numbers count)
      if(count EQUAL 4)
        break()
      endif()
      string(REGEX REPLACE "^0+([0-9])" "\\1" part "${part}")
      string(LENGTH "${part}" digits)
      if(digits GREATER 5 OR part GREATER 65535)
        set(part 65535)
      endif()
      list(APPEND numbers ${part})
    endforeach()
  endif()
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN numbers "," joined)
  set(${out} ${joined} PARENT_SCOPE)
endfunction()

# _libweave_rc_text(<text> <out>): a text as the inside of a quoted string of a resource script:
# quotes doubled, backslashes doubled, line breaks and tabs as blanks.
function(_libweave_rc_text text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  string(REGEX REPLACE "[\r\n\t]" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# _libweave_c_text(<text> <out>): the same text as the inside of a quoted C string: backslashes and
# quotes escaped, line breaks and tabs as blanks, as in the version record.
function(_libweave_c_text text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REGEX REPLACE "[\r\n\t]" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# _libweave_installer_resources(<work> <output name> <version> <product> <description> <company>
#                               <copyright> <out>): writes <work>/installer.rc and sets <out> to it. Empty company and copyright texts are left out of the record. The script is UTF-8
# (the build's texts are), so the record's Unicode texts are exactly the given ones.
function(_libweave_installer_resources work name version product description company copyright
         out)
  _libweave_numeric_version("${version}" numbers)
  set(values)
  foreach(pair IN ITEMS "CompanyName=company" "FileDescription=description" "FileVersion=version"
                        "InternalName=name" "LegalCopyright=copyright"
                        "OriginalFilename=file_name" "ProductName=product"
                        "ProductVersion=version")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 variable)
    if(variable STREQUAL "file_name")
      set(value "${name}.exe")
    else()
      set(value "${${variable}}")
    endif()
    if(value STREQUAL "" AND (key STREQUAL "CompanyName" OR key STREQUAL "LegalCopyright"))
      continue()
    endif()
    _libweave_rc_text("${value}" value)
    string(APPEND values "      VALUE \"${key}\", \"${value}\"\n")
  endforeach()
  set(LW_RC_NUMBERS ${numbers})
  set(LW_RC_VALUES "${values}")
  set(LW_RC_ICON ${LIBWEAVE_SOURCE_DIR}/res/libweave.ico)
  set(LW_RC_MANIFEST ${LIBWEAVE_SOURCE_DIR}/res/installer.manifest)
  # Written only when it changes, so a new configure run does not relink the installer.
  configure_file(${LIBWEAVE_SOURCE_DIR}/res/installer.rc.in ${work}/installer.rc @ONLY)
  set_source_files_properties(${work}/installer.rc PROPERTIES
    OBJECT_DEPENDS "${LW_RC_ICON};${LW_RC_MANIFEST}")
  set(${out} ${work}/installer.rc PARENT_SCOPE)
endfunction()

# _libweave_sign_command(<out> <file> <command...>): the signing command with every @FILE@ replaced
# by <file>.
function(_libweave_sign_command out file)
  string(REPLACE "@FILE@" "${file}" command "${ARGN}")
  set(${out} "${command}" PARENT_SCOPE)
endfunction()
