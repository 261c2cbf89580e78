# The link script of the programs that ship: the linker's own default script with two sections
# folded into others. A program without a C runtime has less than a file-alignment step (512 bytes)
# of several kinds of data, and every section is padded to the next step; sections that share one
# pad instead of one each make the file smaller, and five sections leave the headers room in one
# step (lwpack headers, LibWeaveInstaller.cmake).
# - The import tables go into the section of the writable data. The section keeps the name
#   ".idata" and the import tables come first in it, because the linker fills in the import
#   directory from the section of that name. It stays writable and not executable, as the data and
#   the import address table were.
# - The read-only data (constant texts and tables, the payload) goes into the code section after
#   the code, as programs of the Windows 95 era commonly had it: the section stays readable and
#   not writable, so nothing of the read-only data can be changed at run time.
# The script is made from the default script of the linker in use (`ld --verbose`) when the build
# is configured, so it follows that linker's version; a default script of another shape stops the
# configuration instead of giving a program with a broken import table.
function(_libweave_make_link_script out)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-prog-name=ld
                  OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${linker} --verbose OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  set(cut "==================================================")
  string(FIND "${text}" "${cut}" first)
  string(FIND "${text}" "${cut}" last REVERSE)
  set(data_head "  .data BLOCK(__section_alignment__) :\n  {\n")
  set(imports_head "  .idata BLOCK(__section_alignment__) :\n  {\n")
  if(failed OR first EQUAL -1 OR last LESS_EQUAL first)
    message(FATAL_ERROR "No default link script from ${linker} --verbose")
  endif()
  string(LENGTH "${cut}" skip)
  math(EXPR begin "${first} + ${skip}")
  math(EXPR length "${last} - ${begin}")
  string(SUBSTRING "${text}" ${begin} ${length} script)
  string(FIND "${script}" "${imports_head}" imports)
  string(FIND "${script}" "${data_head}" data)
  if(imports EQUAL -1 OR data EQUAL -1)
    message(FATAL_ERROR "The default link script of ${linker} has no .data and .idata sections")
  endif()
  # The body of the .idata section, up to its closing brace.
  string(SUBSTRING "${script}" ${imports} -1 rest)
  string(FIND "${rest}" "\n  }\n" close)
  string(LENGTH "${imports_head}" head_length)
  math(EXPR body_length "${close} + 1 - ${head_length}")
  math(EXPR block_length "${close} + 5")
  string(SUBSTRING "${rest}" ${head_length} ${body_length} body)
  string(SUBSTRING "${rest}" 0 ${block_length} block)
  string(REPLACE "${block}" "" script "${script}")
  string(REPLACE "${data_head}" "${imports_head}${body}" script "${script}")

  # The read-only data: the body of .rdata and the symbols the default script defines after it,
  # up to the next section, moved to the end of the code section (before its closing brace).
  set(constants_head "  .rdata BLOCK(__section_alignment__) :\n  {\n")
  set(next_head "  .eh_frame BLOCK(__section_alignment__) :\n")
  set(code_head "  .text  __image_base__ + ( __section_alignment__ < 0x1000 ? . : __section_alignment__ ) :\n  {\n")
  string(FIND "${script}" "${constants_head}" constants)
  string(FIND "${script}" "${next_head}" next)
  string(FIND "${script}" "${code_head}" code)
  if(constants EQUAL -1 OR next LESS_EQUAL constants OR code EQUAL -1 OR code GREATER constants)
    message(FATAL_ERROR "The default link script of ${linker} has no .text section before its "
                        ".rdata and .eh_frame sections")
  endif()
  math(EXPR block_length "${next} - ${constants}")
  string(SUBSTRING "${script}" ${constants} ${block_length} block)
  string(LENGTH "${constants_head}" head_length)
  string(SUBSTRING "${block}" ${head_length} -1 body)
  string(FIND "${body}" "\n  }\n" close)
  string(SUBSTRING "${body}" 0 ${close} inside)
  math(EXPR after "${close} + 5")
  string(SUBSTRING "${body}" ${after} -1 symbols)
  string(REPLACE "${block}" "" script "${script}")
  string(SUBSTRING "${script}" ${code} -1 rest)
  string(FIND "${rest}" "\n  }\n" close)
  math(EXPR close "${code} + ${close} + 1")
  string(SUBSTRING "${script}" 0 ${close} before)
  string(SUBSTRING "${script}" ${close} -1 tail)
  set(script "${before}${inside}\n${symbols}${tail}")
  file(WRITE ${out} "${script}")
endfunction()
