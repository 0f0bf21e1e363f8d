# Runs at install time: writes a desktop entry whose Exec names the installed program.
# In: entry_template, entry_staged (a place in the build tree), entry_program, entry_destination.
if(entry_program MATCHES "[\"`$\\\\]")
  message(FATAL_ERROR "The install prefix must not hold \", `, $ or \\: ${entry_program}")
endif()
# Quoted, so that a prefix with blanks still names one program.
set(EXEC "\"${entry_program}\"")
set(TRYEXEC "${entry_program}")
# Staged per destination: a package being made and an install may run at the same time.
string(MD5 destination_key "$ENV{DESTDIR}${entry_destination}")
get_filename_component(entry_name "${entry_staged}" NAME)
get_filename_component(entry_staging "${entry_staged}" DIRECTORY)
set(entry_staged "${entry_staging}/${destination_key}/${entry_name}")
configure_file("${entry_template}" "${entry_staged}" @ONLY)
file(INSTALL "${entry_staged}" DESTINATION "${entry_destination}")
file(REMOVE_RECURSE "${entry_staging}/${destination_key}")
