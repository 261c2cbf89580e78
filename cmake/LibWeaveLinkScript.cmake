# The link script of the programs that ship: the linker's own default script with two sections
# folded into the section of the writable data. A program without a C runtime has less than a
# file-alignment step (512 bytes) of several kinds of data, and every section is padded to the next
# step; sections that share one pad instead of one each make the file smaller, and five sections
# (code, writable data, read-only data, resources, relocations) leave the headers room in one step
# (lwpack headers, LibWeaveInstaller.cmake).
# - The import tables come first in the section. It keeps the name ".idata", because the linker
#   fills in the import directory from the section of that name. It stays writable and not
#   executable, as the data and the import address table were.
# - The zero-filled data (.bss and common symbols) comes last in it, as in the data section of
#   other Windows compilers. The linker writes its zeros into the file; lwpack headers ends the
#   section's file data at its last non-zero byte, and the loader fills the rest of the section's
#   memory with zeros.
# The code and the read-only data (constant texts and tables, the payload) keep sections of their
# own: nothing of the read-only data is mapped executable or writable.
# The script is made from the default script of the linker in use (`ld --verbose`) when the build
# is configured, so it follows that linker's version; a default script of another shape stops the
# configuration instead of giving a program with a broken import table.

# _libweave_cut_section(<script_variable> <head> <body_variable>): removes the section that begins
# with the text head (its name line and opening brace) from the script in <script_variable>, and
# sets <body_variable> to what the section held, up to its closing brace.
function(_libweave_cut_section script_variable head body_variable)
  string(FIND "${${script_variable}}" "${head}" at)
  string(SUBSTRING "${${script_variable}}" ${at} -1 rest)
  string(FIND "${rest}" "\n  }\n" close)
  string(LENGTH "${head}" head_length)
  math(EXPR body_length "${close} + 1 - ${head_length}")
  math(EXPR block_length "${close} + 5")
  string(SUBSTRING "${rest}" ${head_length} ${body_length} inside)
  string(SUBSTRING "${rest}" 0 ${block_length} block)
  string(REPLACE "${block}" "" cut "${${script_variable}}")
  set(${script_variable} "${cut}" PARENT_SCOPE)
  set(${body_variable} "${inside}" PARENT_SCOPE)
endfunction()

function(_libweave_make_link_script out)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-prog-name=ld
                  OUTPUT_VARIABLE linker OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${linker} --verbose OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  set(cut "==================================================")
  string(FIND "${text}" "${cut}" first)
  string(FIND "${text}" "${cut}" last REVERSE)
  set(data_head "  .data BLOCK(__section_alignment__) :\n  {\n")
  set(imports_head "  .idata BLOCK(__section_alignment__) :\n  {\n")
  set(zeros_head "  .bss BLOCK(__section_alignment__) :\n  {\n")
  if(failed OR first EQUAL -1 OR last LESS_EQUAL first)
    message(FATAL_ERROR "No default link script from ${linker} --verbose")
  endif()
  string(LENGTH "${cut}" skip)
  math(EXPR begin "${first} + ${skip}")
  math(EXPR length "${last} - ${begin}")
  string(SUBSTRING "${text}" ${begin} ${length} script)
  string(FIND "${script}" "${imports_head}" imports)
  string(FIND "${script}" "${data_head}" data)
  string(FIND "${script}" "${zeros_head}" zeros)
  if(imports EQUAL -1 OR data EQUAL -1 OR zeros EQUAL -1)
    message(FATAL_ERROR "The default link script of ${linker} has no .data, .idata and .bss "
                        "sections")
  endif()
  # The import tables where the data section begins, under the name .idata.
  _libweave_cut_section(script "${imports_head}" imports_body)
  string(REPLACE "${data_head}" "${imports_head}${imports_body}" script "${script}")
  # The zero-filled data with its symbols before the data section's closing brace.
  _libweave_cut_section(script "${zeros_head}" zeros_body)
  string(FIND "${script}" "${imports_head}" imports)
  string(SUBSTRING "${script}" ${imports} -1 rest)
  string(FIND "${rest}" "\n  }\n" close)
  math(EXPR close "${imports} + ${close} + 1")
  string(SUBSTRING "${script}" 0 ${close} before)
  string(SUBSTRING "${script}" ${close} -1 tail)
  file(WRITE ${out} "${before}${zeros_body}${tail}")
endfunction()
