# The toolchain of the web preset: emscripten's own CMake toolchain, wherever emscripten is
# installed. EMSCRIPTEN_ROOT names it; otherwise em-config tells, or emcc on PATH does (its
# folder, as Debian's /usr/bin/emcc is a link into it).
if(NOT EMSCRIPTEN_ROOT)
  set(EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN_ROOT}")
endif()
if(NOT EMSCRIPTEN_ROOT)
  find_program(unitmenu_em_config em-config)
  if(unitmenu_em_config)
    execute_process(COMMAND ${unitmenu_em_config} EMSCRIPTEN_ROOT
      OUTPUT_VARIABLE EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT EMSCRIPTEN_ROOT)
  find_program(unitmenu_emcc emcc)
  if(unitmenu_emcc)
    file(REAL_PATH ${unitmenu_emcc} unitmenu_emcc)
    get_filename_component(EMSCRIPTEN_ROOT ${unitmenu_emcc} DIRECTORY)
  endif()
endif()
set(unitmenu_emscripten_toolchain ${EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${unitmenu_emscripten_toolchain})
  message(FATAL_ERROR "emscripten not found (no em-config or emcc on PATH): set EMSCRIPTEN_ROOT "
                      "to its folder, or install it (scripts/deps web)")
endif()
set(EMSCRIPTEN_ROOT ${EMSCRIPTEN_ROOT} CACHE PATH "emscripten's folder, for the web preset")
include(${unitmenu_emscripten_toolchain})
