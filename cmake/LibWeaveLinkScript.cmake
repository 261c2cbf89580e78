# The link script of the programs that ship: the linker's own default script with the import
# tables moved into the section of the writable data. A program without a C runtime has less than
# a file-alignment step (512 bytes) of each, and every section is padded to the next step; in one
# section they share the padding. The section keeps the name ".idata" and the import tables come
# first in it, because the linker fills in the import directory from the section of that name.
# The section stays writable and not executable, as the data and the import address table were.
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
  file(WRITE ${out} "${script}")
endfunction()
