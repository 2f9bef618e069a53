# pages.json: the program's pages (pages.h) for the tests that are scripts, written by the build
# beside the test binaries (<build>/tests/pages.json, target pages). In the browser's build the
# exporter is WebAssembly too, and node (the toolchain's emulator) runs it.
function(unitmenu_pages_json)
  set(here ${PROJECT_SOURCE_DIR}/tests)
  set(json ${PROJECT_BINARY_DIR}/tests/pages.json)
  add_executable(pages_json ${here}/pages_json.cpp)
  target_include_directories(pages_json PRIVATE ${here})
  if(EMSCRIPTEN)
    target_link_options(pages_json PRIVATE "SHELL:-s ENVIRONMENT=node" "SHELL:-s NODERAWFS=1"
    "SHELL:-s SINGLE_FILE=1")
  endif()
  add_custom_command(OUTPUT ${json}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:pages_json> ${json}
    DEPENDS pages_json VERBATIM)
  add_custom_target(pages ALL DEPENDS ${json})
endfunction()
