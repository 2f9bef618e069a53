# Installing unitmenu the way Linux programs install: the binary in bin/, its manual page in
# share/man/man1, its licence and changelog in share/doc/unitmenu, and a Debian package of all
# of them built by `cpack -G DEB`. The version is the project's (CMakeLists.txt), and only
# there.

set(CPACK_PACKAGE_CONTACT "unitmenu maintainers <maintainers@users.noreply.c-seed-05854311.example>")

install(TARGETS unitmenu RUNTIME DESTINATION bin)

# Compressed as man finds them and as Debian's packages ship them; -n keeps the name and time
# out of the archive, so the package is the same on every build.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(unitmenu_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}")
endfunction()

# The manual page carries the version.
configure_file(${PROJECT_SOURCE_DIR}/docs/unitmenu.1.in ${PROJECT_BINARY_DIR}/unitmenu.1 @ONLY)
unitmenu_gzip(${PROJECT_BINARY_DIR}/unitmenu.1 ${PROJECT_BINARY_DIR}/unitmenu.1.gz)
# A native Debian package's changelog, in Debian's format.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
unitmenu_gzip(${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(unitmenu_man ALL
  DEPENDS ${PROJECT_BINARY_DIR}/unitmenu.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/unitmenu.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION share/doc/unitmenu)

# The copyright file in Debian's machine-readable format, its licence text that of LICENSE:
# each line indented by one space, an empty one written " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: unitmenu\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${licence}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION share/doc/unitmenu)
# What lintian is told to accept, each with its reason (packaging/lintian-overrides).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION share/lintian/overrides RENAME unitmenu)

set(CPACK_PACKAGE_NAME unitmenu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "unitmenu maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen colour unit converter for the text terminal")
# Lines of at most 80 characters, as lintian wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "unitmenu converts temperatures (Celsius and Fahrenheit), small measurements
(centimetres and inches) and distances (kilometres and miles) through
full-screen colour menus on an 80x25 text terminal, as the program did on the
PC under MS-DOS. Every refused key is answered with a short two-tone alert,
through ALSA or the terminal bell.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The C++ runtime is linked in statically (CMakeLists.txt): the binary loads the C library and
# the terminal library. dpkg-shlibdeps (part of dpkg-dev) finds them with the versions the
# binary needs; without it, the same by hand. alsa-lib is loaded
# only at the first tone (dlopen), where shlibdeps cannot see it: it is named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libasound2 (>= 1.0.16)")
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6 (>= 2.34), libtinfo6 (>= 6)")
endif()

include(CPack)
