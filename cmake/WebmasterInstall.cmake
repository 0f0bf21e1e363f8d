# The installed layout: every program keeps a folder of its own under
# <libdir>/webmaster-tools, because the files a program writes beside itself (settings, preview
# pages, the temporary copy of the restart protocol) must not meet another program's.
include(GNUInstallDirs)

set(WEBMASTER_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/webmaster-tools")

# Our own libraries are static and Qt comes from the system; a Qt found outside the system's
# library folders is still found by the installed programs without LD_LIBRARY_PATH.
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH ON)

# Installs TARGETS into <libdir>/webmaster-tools/<folder>/.
function(webmaster_install_into folder)
  install(TARGETS ${ARGN}
          RUNTIME DESTINATION "${WEBMASTER_INSTALL_DIR}/${folder}"
          LIBRARY DESTINATION "${WEBMASTER_INSTALL_DIR}/${folder}")
endfunction()

# A program's desktop entry and icon. The entry's Exec names the installed program by its
# absolute path, so it is written at install time, when the prefix is known.
function(webmaster_install_desktop_entry name executable)
  set(template "${PROJECT_SOURCE_DIR}/share/applications/webmaster-${name}.desktop.in")
  set(staged "${PROJECT_BINARY_DIR}/share/applications/webmaster-${name}.desktop")
  install(FILES "${PROJECT_SOURCE_DIR}/share/icons/webmaster-${name}.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  install(CODE "
    set(entry_template \"${template}\")
    set(entry_staged \"${staged}\")
    set(entry_program \"\${CMAKE_INSTALL_PREFIX}/${WEBMASTER_INSTALL_DIR}/${executable}\")
    set(entry_destination \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")
  ")
endfunction()

# One of the suite's windowed programs: <libdir>/webmaster-tools/<name>/<name>, its entry and
# its icon.
function(webmaster_install_program name)
  webmaster_install_into(${name} ${name})
  webmaster_install_desktop_entry(${name} "${name}/${name}")
endfunction()

# A link in bin/ to a program inside its folder; relative, so that the tree can be moved.
function(webmaster_install_bin_link link target)
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    file(RELATIVE_PATH to \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
         \"\${CMAKE_INSTALL_PREFIX}/${WEBMASTER_INSTALL_DIR}/${target}\")
    message(STATUS \"Installing: \${bindir}/${link} -> \${to}\")
    file(CREATE_LINK \"\${to}\" \"\${bindir}/${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${link}\")
  ")
endfunction()
