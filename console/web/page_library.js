// What the program's page device calls in the page (console/web/page.cpp). The page itself is
// Module.page, made by web/page.js before the module loads. The waits suspend the program
// (Asyncify) and resume it when they are over, so the page runs meanwhile.
mergeInto(LibraryManager.library, {
  unitmenu_page_present: function (cells, column, row) {
    Module.page.present(HEAPU8.subarray(cells, cells + 80 * 25 * 2), column, row);
  },
  unitmenu_page_wait_for_key: function (echoed) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.waitForKey(wakeUp, !!echoed);
    });
  },
  unitmenu_page_now: function () {
    return performance.now();
  },
  unitmenu_page_sleep_until: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      setTimeout(wakeUp, Math.max(0, milliseconds - performance.now()));
    });
  },
  unitmenu_page_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      setTimeout(wakeUp, 0);
    });
  },
  unitmenu_page_tone: function (hertz, milliseconds) {
    Module.page.tone(hertz, milliseconds);
  },
  unitmenu_page_ended: function (status) {
    Module.page.ended(status);
  },
  unitmenu_page_wait_forever: function () {
    return Asyncify.handleSleep(function () {});
  },
});
