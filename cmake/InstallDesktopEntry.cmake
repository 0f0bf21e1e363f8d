# Runs at install time: writes a desktop entry whose Exec names the installed program.
# In: entry_template, entry_staged, entry_program, entry_destination.
if(entry_program MATCHES "[\"`$\\\\]")
  message(FATAL_ERROR "The install prefix must not hold \", `, $ or \\: ${entry_program}")
endif()
# Quoted, so that a prefix with blanks still names one program.
set(EXEC "\"${entry_program}\"")
set(TRYEXEC "${entry_program}")
configure_file("${entry_template}" "${entry_staged}" @ONLY)
file(INSTALL "${entry_staged}" DESTINATION "${entry_destination}")
