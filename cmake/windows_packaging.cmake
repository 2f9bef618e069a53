# unitmenu for Windows as a .zip (`cpack -G ZIP`): unitmenu.exe, which needs nothing beside it,
# with the README and the licence, in a folder of the package's name.
install(TARGETS unitmenu RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME unitmenu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "unitmenu maintainers")
set(CPACK_PACKAGE_FILE_NAME unitmenu-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_GENERATOR ZIP)
include(CPack)
