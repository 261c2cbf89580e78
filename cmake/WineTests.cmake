# Helpers for the Windows tests that run under Wine.
#
# lw_family_copies(<target>) copies the program after each build as <name>-<family>.exe for the
# Windows families Wine can play (win95 win98 winme nt40 win2k winxp, and "default" for Wine's
# own default) and records each copy in ${CMAKE_BINARY_DIR}/wine-families.reg. scripts/wine-session
# imports that file, which sets HKCU\Software\Wine\AppDefaults\<copy>\Version, so a test picks a
# family by starting the copy of that name.
set(LW_FAMILIES win95 win98 winme nt40 win2k winxp default)
set(LW_FAMILY_REG ${CMAKE_BINARY_DIR}/wine-families.reg)
file(WRITE ${LW_FAMILY_REG} "REGEDIT4\n\n")

function(lw_family_copies target)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  foreach(family IN LISTS LW_FAMILIES)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}>
              $<TARGET_FILE_DIR:${target}>/${name}-${family}.exe
      VERBATIM)
    if(NOT family STREQUAL "default")
      file(APPEND ${LW_FAMILY_REG}
        "[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\${name}-${family}.exe]\n\"Version\"=\"${family}\"\n\n")
    endif()
  endforeach()
endfunction()
