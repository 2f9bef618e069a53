# Installing unitmenu the way Linux programs install: the binary in bin/, its manual page in
# share/man/man1, and a Debian package of both built by `cpack -G DEB`.

set(UNITMENU_VERSION 1.0.0)

install(TARGETS unitmenu RUNTIME DESTINATION bin)

# Manual pages are installed compressed, as man finds them and as Debian's packages ship them;
# -n keeps the name and time out of the archive, so the package is the same on every build.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(unitmenu_man_gz ${PROJECT_BINARY_DIR}/unitmenu.1.gz)
add_custom_command(OUTPUT ${unitmenu_man_gz}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/unitmenu.1 > ${unitmenu_man_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/unitmenu.1
  COMMENT "Compressing the manual page")
add_custom_target(unitmenu_man ALL DEPENDS ${unitmenu_man_gz})
install(FILES ${unitmenu_man_gz} DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME unitmenu)
set(CPACK_PACKAGE_VERSION ${UNITMENU_VERSION})
set(CPACK_PACKAGE_VENDOR "unitmenu maintainers")
set(CPACK_PACKAGE_CONTACT "unitmenu maintainers <maintainers@users.noreply.c-seed-05854311.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen colour unit converter for the text terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "unitmenu converts temperatures (Celsius and Fahrenheit), small measurements (centimetres
and inches) and distances (kilometres and miles) through full-screen colour menus on an
80x25 text terminal, as the program did on the PC under MS-DOS. Every refused key is
answered with a short two-tone alert, through ALSA or the terminal bell.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The C++ runtime is linked in statically, and so is the terminal database's library where
# libtinfo.a is installed (CMakeLists.txt): the binary loads the C library and, without
# libtinfo.a, libtinfo6. dpkg-shlibdeps (part of dpkg-dev) finds those with the versions the
# binary needs; without it, the same list by hand. alsa-lib is loaded only at the first tone
# (dlopen), where shlibdeps cannot see it: it is named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libasound2 (>= 1.0.16)")
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6 (>= 2.34)")
  if(NOT TINFO_STATIC)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libtinfo6 (>= 6)")
  endif()
endif()

include(CPack)
