// What the bundle does for itself, whatever page hosts it: keeps the session log across visits,
// writes the running session when the page goes, reports its failures. Linked
// into dalvo_41.js ahead of the runtime, so FS, IDBFS, abort and the run dependencies are in scope
// once the runtime is running, and after the page's names (web/js/names.js), so DATA_DIR, LOG_DIR,
// LOG_PATH and MIRROR_KEY are too.
//
// The game writes its CSV under /dalvo_data, which lives in IndexedDB. IndexedDB may not finish
// writing while a tab closes, so every saved state is mirrored synchronously into localStorage
// too, and a mirror longer than the file replaces it before the game starts.
(function () {
  var saving = false;
  var saveAgain = false;

  function readLogFile() {
    try {
      return FS.readFile(LOG_PATH, { encoding: 'utf8' });
    } catch (error) {
      return null;
    }
  }

  function readMirror() {
    try {
      return window.localStorage.getItem(MIRROR_KEY);
    } catch (error) {
      return null;
    }
  }

  function byteLength(text) {
    return new TextEncoder().encode(text).length;
  }

  // One write to IndexedDB at a time; a request during a write runs once it is done.
  function saveToIndexedDb() {
    if (saving) {
      saveAgain = true;
      return;
    }
    saving = true;
    FS.syncfs(false, function () {
      saving = false;
      if (saveAgain) {
        saveAgain = false;
        saveToIndexedDb();
      }
    });
  }

  function restoreFromMirror() {
    var mirror = readMirror();
    if (!mirror) {
      return;
    }
    var stored = readLogFile();
    if (stored !== null && byteLength(stored) >= byteLength(mirror)) {
      return;
    }
    FS.mkdirTree(LOG_DIR);
    FS.writeFile(LOG_PATH, mirror);
    saveToIndexedDb();
  }

  function loadSessionLog() {
    FS.mkdir(DATA_DIR);
    FS.mount(IDBFS, {}, DATA_DIR);
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().catch(function () {});
    }
    addRunDependency('dalvo-session-log');
    FS.syncfs(true, function () {
      try {
        restoreFromMirror();
      } finally {
        removeRunDependency('dalvo-session-log');
      }
    });
  }

  Module['preRun'] = [].concat(Module['preRun'] || [], loadSessionLog);

  // Called by the game after every session row it writes.
  Module['dalvoSyncLog'] = function () {
    var csv = readLogFile();
    if (csv !== null) {
      try {
        window.localStorage.setItem(MIRROR_KEY, csv);
      } catch (error) {
        // Storage full or disabled: IndexedDB still gets the file.
      }
    }
    saveToIndexedDb();
  };

  // The CSV for the page's download button: the file, or the mirror before the file has loaded.
  Module['dalvoReadLog'] = function () {
    return readLogFile() || readMirror();
  };

  // Leaving the page (closing or reloading the tab, following a link) is how the browser closes
  // the game's window: the running session is written as stopped and saved while the page still
  // can.
  window.addEventListener('pagehide', function () {
    if (!runtimeInitialized || ABORT) {
      return;
    }
    try {
      Module['_dalvo_page_closing']();
    } catch (error) {
      // The game is gone already; there is no session left to write.
    }
  });

  // A page brought back from the browser's back-forward cache has already written its session as
  // stopped; starting afresh keeps every later session recorded.
  window.addEventListener('pageshow', function (event) {
    if (event.persisted) {
      window.location.reload();
    }
  });

  // A failure the game cannot go on from (a file of the bundle that did not arrive, a game that
  // could not start) ends in the runtime's abort, which calls Module.onAbort: it is said on the
  // console too, for whoever looks there.
  var hostOnAbort = Module['onAbort'];
  Module['onAbort'] = function (what) {
    console.error('지시 따르기: ' + what);
    if (typeof hostOnAbort === 'function') {
      hostOnAbort(what);
    }
  };
})();
