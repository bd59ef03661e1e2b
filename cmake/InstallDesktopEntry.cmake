# Part of cmake --install: writes the desktop's menu entry for the installed
# program from KELVORA_DESKTOP_TEMPLATE. CMAKE_INSTALL_PREFIX is the prefix of
# this install, so the entry names the program where it really lies.
set(program "${CMAKE_INSTALL_PREFIX}/bin/kelvora")
if(program MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install prefix ${CMAKE_INSTALL_PREFIX} cannot be named in a desktop entry")
endif()

# The Exec key's rules: a path with reserved characters stands in double
# quotes, inside which '"', '`', '$' and '\' take a backslash; the key is a
# string value as well, whose own escaping doubles every backslash; and a
# literal '%' is written "%%".
set(exec "${program}")
if(program MATCHES "[ \"'\\\\<>~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(KELVORA_DESKTOP_EXEC "${exec}")

set(applications "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
set(entry "${applications}/kelvora.desktop")
message(STATUS "Installing: ${entry}")
file(MAKE_DIRECTORY "${applications}")
configure_file("${KELVORA_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
