# unitmenu.exe's icon and version resource, and unitmenu for Windows as a .zip (`cpack -G ZIP`):
# the stripped unitmenu.exe, which needs nothing beside it, with README-Windows.txt and the
# licence, in a folder of the package's name.

# The icon, drawn by a tool built with the compiler of the machine that builds (it runs there).
find_program(UNITMENU_HOST_CXX NAMES c++ g++ clang++ REQUIRED
  DOC "The C++ compiler of the building machine, for the tool that draws the icon")
set(icon_tool ${PROJECT_BINARY_DIR}/host/windows_icon)
set(icon_sources ${PROJECT_SOURCE_DIR}/tools/windows_icon.cpp
  ${PROJECT_SOURCE_DIR}/tools/menu_icon.cpp)
add_custom_command(OUTPUT ${icon_tool}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/host
  COMMAND ${UNITMENU_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR} ${icon_sources}
    -o ${icon_tool}
  DEPENDS ${icon_sources} ${PROJECT_SOURCE_DIR}/tools/menu_icon.h
    ${PROJECT_SOURCE_DIR}/tests/pages.h ${PROJECT_SOURCE_DIR}/console/colours.h VERBATIM)
set(UNITMENU_ICON ${PROJECT_BINARY_DIR}/unitmenu.ico)
add_custom_command(OUTPUT ${UNITMENU_ICON} COMMAND ${icon_tool} ${UNITMENU_ICON}
  DEPENDS ${icon_tool} VERBATIM)

# The version resource, from the project's version; the licence's copyright line.
set(UNITMENU_DESCRIPTION "unitmenu: full-screen colour unit converter for the console")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE UNITMENU_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/unitmenu.rc.in
  ${PROJECT_BINARY_DIR}/unitmenu.rc @ONLY)
target_sources(unitmenu PRIVATE ${PROJECT_BINARY_DIR}/unitmenu.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/unitmenu.rc PROPERTIES
  OBJECT_DEPENDS ${UNITMENU_ICON})

# The texts with Windows' line ends, as Notepad of every Windows version shows them.
set(windows_texts)
foreach(text packaging/windows/README-Windows.txt LICENSE)
  get_filename_component(name ${text} NAME)
  file(READ ${PROJECT_SOURCE_DIR}/${text} content)
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/texts/${name} "${content}")
  list(APPEND windows_texts ${PROJECT_BINARY_DIR}/texts/${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
endforeach()
install(TARGETS unitmenu RUNTIME DESTINATION .)
install(FILES ${windows_texts} DESTINATION .)

set(CPACK_PACKAGE_NAME unitmenu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "unitmenu maintainers")
set(CPACK_PACKAGE_FILE_NAME unitmenu-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_GENERATOR ZIP)
# The .exe without its debug sections (build/windows keeps them); the MinGW strip.
set(CPACK_STRIP_FILES ON)
include(CPack)
