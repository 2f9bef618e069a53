// The JavaScript lint (scripts/lint): ESLint's recommended rules, each file with the globals of
// where it runs. Paths are from the top of the source tree, where scripts/lint runs it.
import js from "@eslint/js";
import globals from "globals";

export default [
  js.configs.recommended,
  // The page, in the browser, with the program's Module (which the page makes for it); its
  // tones on the audio thread.
  {
    files: ["web/**/*.js"],
    ignores: ["web/**/*worklet*.js"],
    languageOptions: { globals: { ...globals.browser, Module: "writable" } },
  },
  { files: ["web/**/*worklet*.js"], languageOptions: { globals: globals.audioWorklet } },
  // The browser's console: a library that emscripten merges into the program's JavaScript.
  {
    files: ["console/web/**/*.js"],
    languageOptions: {
      sourceType: "script",
      globals: {
        ...globals.browser,
        mergeInto: "readonly", LibraryManager: "readonly", Module: "readonly",
        HEAPU8: "readonly", Asyncify: "readonly",
      },
    },
  },
  // The page's tests and its benchmark run in node; the functions they hand to the browser
  // (page.evaluate) run in the page.
  {
    files: ["tests/web/**/*.mjs", "bench/web/**/*.mjs"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
