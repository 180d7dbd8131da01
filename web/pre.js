// What the bundle does for itself, whatever page hosts it: keeps the session log across visits and
// tabs, writes the running session when the page goes, reports its failures.
// Linked into dalvo_41.js ahead of the runtime, so abort and the runtime's state are in scope once
// the runtime is running, and after the page's names (web/js/names.js), so DATA_DIR, LOG_PATH,
// MIRROR_KEY and LOG_HEADER are too.
//
// The session log. Every tab of the origin (the installed app too) adds its rows to one store
// shared by all of them and never writes over another tab's: each row is a record of its own in
// IndexedDB, added in a transaction of its own under an id made of the session's start time and
// a random UUID. IndexedDB may not finish writing while a tab closes, so each row is first noted
// in local storage under a key of its own too; any tab moves such notes into IndexedDB when it
// starts, and a browser without IndexedDB keeps its rows there. The download is the header and
// every row of the three places (the store, the notes and the rows of this tab), each once, in
// start-time order. The rows of the levels file are records of a second kind in the same store,
// kept and gathered the same way and downloaded as a file of their own.
//
// A hidden page may be killed without a pagehide (a tablet short of memory, a browser closed from
// the task list), so when the page is hidden the running session's rows as a stop would write them
// are kept too, marked provisional, under the ids its real rows then take: the session's start
// and a UUID of its own, and for its levels their place in the session. A real row replaces a
// provisional one wherever it meets it, and a provisional one never replaces a real one.
// The page's local storage, or null where the browser gives it none.
function localStore() {
  try {
    var store = window.localStorage;
    return store && typeof store.getItem === 'function' ? store : null;
  } catch (error) {
    return null;
  }
}

// The IndexedDB database `name` with its one object store, made on first use; null when the
// browser gives this page no IndexedDB. A later build that needs a new version takes over.
function openDatabase(name, store, keyPath) {
  return new Promise(function (resolve) {
    try {
      var opening = window.indexedDB.open(name, 1);
      opening.onupgradeneeded = function () {
        opening.result.createObjectStore(store, { keyPath: keyPath });
      };
      opening.onsuccess = function () {
        var database = opening.result;
        database.onversionchange = function () {
          database.close();
        };
        resolve(database);
      };
      opening.onerror = function () {
        resolve(null);
      };
    } catch (error) {
      resolve(null);
    }
  });
}

(function () {
  var DATABASE = 'dalvo_41.session_log';
  var ROWS = 'rows';
  var NOTE_PREFIX = 'dalvo_41.session_row.';
  var LEVEL_NOTE_PREFIX = 'dalvo_41.level_row.';
  // Where earlier builds kept the whole log file: IDBFS's store in the database named after the
  // mount point.
  var OLD_FILE_STORE = 'FILE_DATA';
  var IMPORTED = 'imported';
  var STARTED_AT_FIELD = 2;
  var ENDED_AT_FIELD = 3;
  // A record of the levels file says so; a record without a kind is a session row, as earlier
  // builds stored them. A level row begins with its session's start, written with a space.
  var LEVELS = 'levels';
  var LEVEL_STARTED_AT_FIELD = 0;
  var READ_BATCH = 2000;
  // Tabs of this build tell each other when they have stored rows.
  var CHANGED_CHANNEL = 'dalvo_41.session_log.changed';

  // Every row this tab has had, by id: all there is when the browser keeps nothing.
  var rowsHere = {};

  // The CSV records of a text, each with its CR LF; a line break inside quotes belongs to its
  // field.
  function splitRows(text) {
    var rows = [];
    var start = 0;
    var quoted = false;
    for (var at = 0; at < text.length; at += 1) {
      var c = text.charAt(at);
      if (c === '"') {
        quoted = !quoted;
      } else if (!quoted && c === '\r' && text.charAt(at + 1) === '\n') {
        rows.push(text.slice(start, at + 2));
        start = at + 2;
        at += 1;
      }
    }
    return rows;
  }

  function fieldsOf(row) {
    var fields = [];
    var field = '';
    var quoted = false;
    for (var at = 0; at < row.length; at += 1) {
      var c = row.charAt(at);
      if (quoted) {
        if (c === '"' && row.charAt(at + 1) === '"') {
          field += '"';
          at += 1;
        } else if (c === '"') {
          quoted = false;
        } else {
          field += c;
        }
      } else if (c === '"') {
        quoted = true;
      } else if (c === ',') {
        fields.push(field);
        field = '';
      } else {
        field += c;
      }
    }
    fields.push(field.replace(/\r\n$/, ''));
    return fields;
  }

  function randomId() {
    if (window.crypto && typeof window.crypto.randomUUID === 'function') {
      return window.crypto.randomUUID();
    }
    // A page served over plain HTTP from another machine has no randomUUID.
    var bytes = window.crypto.getRandomValues(new Uint8Array(16));
    return Array.prototype.map
      .call(bytes, function (byte) {
        return (byte + 256).toString(16).slice(1);
      })
      .join('');
  }

  // `order` sets apart rows of the same seconds: the moment a row was written, or its place in an
  // earlier build's file.
  function record(id, row, order, kind) {
    var fields = fieldsOf(row);
    if (kind === LEVELS) {
      return {
        id: id,
        kind: LEVELS,
        startedAt: (fields[LEVEL_STARTED_AT_FIELD] || '').replace(' ', 'T'),
        endedAt: '',
        order: order,
        row: row,
      };
    }
    return {
      id: id,
      startedAt: fields[STARTED_AT_FIELD] || '',
      endedAt: fields[ENDED_AT_FIELD] || '',
      order: order,
      row: row,
    };
  }

  // Whether `entry` is to replace `kept`, a record under the same id (or undefined): a real row
  // replaces a provisional one, a later provisional one an earlier, and nothing a real row.
  function supersedes(entry, kept) {
    if (!kept) {
      return true;
    }
    if (!kept.provisional) {
      return false;
    }
    return !entry.provisional || (Number(entry.order) || 0) >= (Number(kept.order) || 0);
  }

  function kindOf(entry) {
    return entry.kind === LEVELS ? LEVELS : 'sessions';
  }

  function isRecord(value) {
    return (
      value !== null &&
      typeof value === 'object' &&
      typeof value.id === 'string' &&
      typeof value.row === 'string' &&
      typeof value.startedAt === 'string'
    );
  }

  // Notes in local storage ------------------------------------------------------------------

  function noteKey(entry) {
    return (entry.kind === LEVELS ? LEVEL_NOTE_PREFIX : NOTE_PREFIX) + entry.id;
  }

  function writeNote(entry) {
    var store = localStore();
    try {
      store.setItem(noteKey(entry), JSON.stringify(entry));
      return true;
    } catch (error) {
      // Storage full or disabled: IndexedDB, or this tab, keeps the row.
      return false;
    }
  }

  function removeNote(entry) {
    try {
      localStore().removeItem(noteKey(entry));
    } catch (error) {
      // Left for a later tab, which finds the row stored already.
    }
  }

  function readNotes() {
    var store = localStore();
    var notes = [];
    if (!store) {
      return notes;
    }
    var keys = [];
    try {
      for (var index = 0; index < store.length; index += 1) {
        keys.push(store.key(index));
      }
    } catch (error) {
      // The notes listed so far are read all the same.
    }
    keys.forEach(function (key) {
      if (
        key === null ||
        (key.indexOf(NOTE_PREFIX) !== 0 && key.indexOf(LEVEL_NOTE_PREFIX) !== 0)
      ) {
        return;
      }
      // Each note on its own: one that cannot be read costs only itself, and is left in place
      // for IndexedDB's copy.
      try {
        var entry = JSON.parse(store.getItem(key));
        if (isRecord(entry)) {
          notes.push(entry);
        }
      } catch (error) {
        // Skipped.
      }
    });
    return notes;
  }

  // Both files as the last read gathered them, kept until a row is stored here or another tab of
  // this build says it stored one; a read also checks the store's count and the notes, for a tab
  // of an earlier build. `changes` tells a read that something was stored while it read.
  var gathered = null;
  var changes = 0;
  var changed =
    typeof BroadcastChannel === 'function' ? new BroadcastChannel(CHANGED_CHANNEL) : null;

  function storeChanged(tellOthers) {
    gathered = null;
    changes += 1;
    if (tellOthers && changed) {
      changed.postMessage('stored');
    }
  }

  if (changed) {
    changed.onmessage = function () {
      storeChanged(false);
      if (wholeStoreRead || storeRead) {
        readStore().catch(function () {
          // Read again when the records are asked for, and said there if it fails again.
        });
      }
    };
  }

  // IndexedDB -------------------------------------------------------------------------------

  // The result of an IndexedDB request, or null when it fails.
  function resultOf(make) {
    return new Promise(function (resolve) {
      try {
        var pending = make();
        pending.onsuccess = function () {
          resolve(pending.result);
        };
        pending.onerror = function () {
          resolve(null);
        };
      } catch (error) {
        resolve(null);
      }
    });
  }

  function openStore() {
    return openDatabase(DATABASE, ROWS, 'id');
  }

  // Stores the records, in one transaction; true once it has committed. A record already there,
  // written by another tab or by an earlier start of this one, stays as it was unless the new one
  // supersedes it.
  function addRecords(database, entries) {
    return new Promise(function (resolve) {
      try {
        var transaction = database.transaction(ROWS, 'readwrite', { durability: 'strict' });
        var rows = transaction.objectStore(ROWS);
        entries.forEach(function (entry) {
          rows.get(entry.id).onsuccess = function (event) {
            if (supersedes(entry, event.target.result)) {
              rows.put(entry);
            }
          };
        });
        transaction.oncomplete = function () {
          storeHas(
            entries.map(function (entry) {
              return entry.id;
            }),
          );
          storeChanged(true);
          resolve(true);
        };
        transaction.onabort = function () {
          resolve(false);
        };
      } catch (error) {
        resolve(false);
      }
    });
  }

  // Every record, in id order, read a batch at a time: each batch is taken in a task of its own,
  // so a store of years of rows never holds the page for long. A row another tab adds meanwhile
  // may come or not, as it would have a moment earlier; null when a read fails.
  function readRecords(database) {
    var records = [];
    function from(after) {
      return resultOf(function () {
        var range = after === null ? null : IDBKeyRange.lowerBound(after, true);
        return database.transaction(ROWS, 'readonly').objectStore(ROWS).getAll(range, READ_BATCH);
      }).then(function (batch) {
        if (batch === null) {
          return null;
        }
        Array.prototype.push.apply(records, batch);
        return batch.length < READ_BATCH ? records : from(batch[batch.length - 1].id);
      });
    }
    return from(null);
  }

  // How many records the store holds, or null.
  function countRecords(database) {
    return resultOf(function () {
      return database.transaction(ROWS, 'readonly').objectStore(ROWS).count();
    });
  }

  // The log file of earlier builds, or null. Opening a database that does not exist would
  // create it, so the upgrade such an opening asks for is refused.
  function readOldFile() {
    return new Promise(function (resolve) {
      try {
        var opening = window.indexedDB.open(DATA_DIR);
        opening.onupgradeneeded = function () {
          opening.transaction.abort();
        };
        opening.onerror = function (event) {
          event.preventDefault();
          resolve(null);
        };
        opening.onsuccess = function () {
          var database = opening.result;
          if (!database.objectStoreNames.contains(OLD_FILE_STORE)) {
            database.close();
            resolve(null);
            return;
          }
          resultOf(function () {
            return database
              .transaction(OLD_FILE_STORE, 'readonly')
              .objectStore(OLD_FILE_STORE)
              .get(LOG_PATH);
          }).then(function (entry) {
            database.close();
            resolve(entry && entry.contents ? new TextDecoder().decode(entry.contents) : null);
          });
        };
      } catch (error) {
        resolve(null);
      }
    });
  }

  // The rows of earlier builds' whole-file copies. Both copies hold the same log, one perhaps
  // further on than the other, so a row is known by its text and by how often that text came
  // before it in its copy: rows of both copies are then kept once, and two sessions that happen
  // to have the same row are both kept.
  function oldRecords(copies) {
    var entries = {};
    copies.forEach(function (copy) {
      if (!copy) {
        return;
      }
      var seen = {};
      splitRows(copy).forEach(function (row, place) {
        if (row === LOG_HEADER) {
          return;
        }
        seen[row] = (seen[row] || 0) + 1;
        var id = IMPORTED + ' ' + seen[row] + ' ' + row.replace(/\r\n$/, '');
        entries[id] = record(id, row, place);
      });
    });
    return Object.keys(entries).map(function (id) {
      return entries[id];
    });
  }

  // Brings the rows of earlier builds over, once: adding them again finds them stored, and the
  // local-storage copy goes once its rows are in. The IndexedDB copy stays as it is, for a tab of
  // an earlier build that may still be open and would write it again.
  function importOldLog(database) {
    return readOldFile().then(function (file) {
      var store = localStore();
      var mirror = null;
      try {
        mirror = store ? store.getItem(MIRROR_KEY) : null;
      } catch (error) {
        mirror = null;
      }
      var entries = oldRecords([file, mirror]);
      if (entries.length === 0) {
        return null;
      }
      var stored = database
        ? addRecords(database, entries)
        : Promise.resolve(entries.every(writeNote));
      return stored.then(function (done) {
        if (done && mirror !== null) {
          try {
            store.removeItem(MIRROR_KEY);
          } catch (error) {
            // Read again next time, and found stored.
          }
        }
      });
    });
  }

  // Rows noted by tabs that closed before IndexedDB had them.
  function moveNotes(database) {
    var notes = readNotes();
    if (!database || notes.length === 0) {
      return Promise.resolve();
    }
    return addRecords(database, notes).then(function (done) {
      if (done) {
        notes.forEach(function (note) {
          removeNote(note);
        });
      }
    });
  }

  var database = openStore();
  var ready = database.then(function (opened) {
    return importOldLog(opened)
      .then(function () {
        return moveNotes(opened);
      })
      .then(
        function () {
          return opened;
        },
        function () {
          return opened;
        },
      );
  });

  // Whether rows outlive this visit: IndexedDB opens, or local storage takes a note.
  var lasting = database.then(function (opened) {
    if (opened) {
      return true;
    }
    var probe = record('probe', '', 0);
    var noted = localStore() !== null && writeNote(probe);
    if (noted) {
      removeNote(probe);
    }
    return noted;
  });

  // Told, once, that rows do not outlive this visit: none of the browser's storage keeps them.
  var notKeptListeners = [];
  var saidNotKept = false;

  function rowsNotKept() {
    if (saidNotKept) {
      return;
    }
    saidNotKept = true;
    console.warn('지시 따르기: this browser keeps no session rows beyond this visit');
    notKeptListeners.forEach(function (listener) {
      try {
        listener();
      } catch (error) {
        // The page's own failure; the others are still told.
      }
    });
  }

  lasting.then(function (kept) {
    if (!kept) {
      rowsNotKept();
    }
  });

  function keepEntry(entry) {
    if (!supersedes(entry, rowsHere[entry.id])) {
      return;
    }
    rowsHere[entry.id] = entry;
    handOver([entry]);
    storeChanged(false);
    var noted = writeNote(entry);
    ready.then(function (opened) {
      if (!opened) {
        if (!noted) {
          rowsNotKept();
        }
        return;
      }
      addRecords(opened, [entry]).then(function (stored) {
        if (stored && noted) {
          removeNote(entry);
        } else if (!stored && !noted) {
          rowsNotKept();
        }
      });
    });
  }

  // The running session of this tab once its provisional rows have been kept: its start, its id
  // and whether its real row has come. Its real level rows are as many as its provisional ones
  // or more, since a level being played is written however the session ends.
  var running = null;

  function levelId(session, place) {
    return session.id + ' ' + LEVELS + ' ' + place;
  }

  function keepRows(text, kind) {
    var places = 0;
    splitRows(text).forEach(function (row) {
      var started = record('', row, 0, kind).startedAt;
      var id = started + ' ' + randomId();
      if (running && running.started === started) {
        if (kind === LEVELS) {
          id = levelId(running, places);
          places += 1;
        } else {
          id = running.id;
          running.ended = true;
        }
      }
      keepEntry(record(id, row, Date.now(), kind));
    });
    // The session's real level rows have come: the next session is a new one.
    if (kind === LEVELS && running && running.ended) {
      running = null;
    }
  }

  function keepProvisionalRows(sessionRow, levelRows) {
    var started = record('', sessionRow, 0).startedAt;
    if (!running || running.started !== started || running.ended) {
      running = { started: started, id: started + ' ' + randomId(), ended: false };
    }
    var order = Date.now();
    var session = record(running.id, sessionRow, order);
    session.provisional = true;
    keepEntry(session);
    splitRows(levelRows).forEach(function (row, place) {
      var level = record(levelId(running, place), row, order, LEVELS);
      level.provisional = true;
      keepEntry(level);
    });
  }

  // Called by the game with the rows it has just written.
  Module['dalvoKeepRows'] = function (text) {
    keepRows(text, 'sessions');
  };
  Module['dalvoKeepLevelRows'] = function (text) {
    keepRows(text, LEVELS);
  };
  // Called by the game, while the page is hidden, with the rows a stop would write now.
  Module['dalvoKeepRowsIfStopped'] = keepProvisionalRows;

  // "지난 기록". The game keeps every row of the store read (app/web/browser_main.cpp), so that a
  // view reads nothing again: the store is read once, a slice at a time, each slice handed over
  // in a task of its own, then each row this tab keeps as it keeps it. Rows another tab stored
  // are read when it says so, or when the store's count shows that a tab of an earlier build
  // stored some; a row that replaces another takes its place. The figures are the game's own
  // (web/js/records.js draws them).
  var RECORDS_SLICE = 1000;
  // The record of each id whose row the game has, by kind; the ids found in the store.
  var handed = { sessions: {}, levels: {} };
  var REAL_ROW = { provisional: false };
  var levelRowsHanded = 0;
  var storeIds = {};
  var storeIdCount = 0;
  // The read of the store under way, whether another is to follow it, and whether the last one
  // read every row.
  var storeRead = null;
  var readAgain = false;
  var wholeStoreRead = false;
  // Bumped whenever the rows the game has change: a view is worked out again only then.
  var handedVersion = 0;
  var lastView = null;
  var lastEveryone = null;

  // Calls the game's `name` with two texts; false before the game has started.
  function callLedger(name, sessionsText, levelsText) {
    var texts = [sessionsText, levelsText].map(function (text) {
      var bytes = Module['lengthBytesUTF8'](text);
      var at = Module['_malloc'](bytes + 1);
      Module['stringToUTF8'](text, at, bytes + 1);
      return { at: at, bytes: bytes };
    });
    try {
      return (
        Module['_dalvo_records_' + name](
          texts[0].at,
          texts[0].bytes,
          texts[1].at,
          texts[1].bytes,
        ) === 1
      );
    } finally {
      texts.forEach(function (text) {
        Module['_free'](text.at);
      });
    }
  }

  function gameHasStarted() {
    return runtimeInitialized && !ABORT && callLedger('add', '', '');
  }

  // A row as the game reads it: whole, with its line end, so that it never runs into the next.
  function wholeRow(row) {
    return /[\r\n]$/.test(row) ? row : row + '\r\n';
  }

  // Hands the game the records it does not have yet, and the rows that replace those it has;
  // false before the game has started.
  function handOver(entries) {
    if (!gameHasStarted()) {
      return false;
    }
    var added = { sessions: [], levels: [] };
    var removed = { sessions: [], levels: [] };
    entries.forEach(function (entry) {
      if (!isRecord(entry)) {
        return;
      }
      var kind = kindOf(entry);
      var kept = handed[kind][entry.id];
      if (!supersedes(entry, kept)) {
        return;
      }
      if (!kept && kind === LEVELS) {
        levelRowsHanded += 1;
      }
      // Only a provisional row can be replaced, and only its row is needed then.
      handed[kind][entry.id] = entry.provisional
        ? { provisional: true, order: entry.order, row: entry.row }
        : REAL_ROW;
      if (kept && kept.row === entry.row) {
        return;
      }
      if (kept) {
        removed[kind].push(wholeRow(kept.row));
      }
      added[kind].push(wholeRow(entry.row));
    });
    if (removed.sessions.length + removed.levels.length > 0) {
      callLedger('remove', removed.sessions.join(''), removed.levels.join(''));
    }
    if (added.sessions.length + added.levels.length > 0) {
      callLedger('add', added.sessions.join(''), added.levels.join(''));
      handedVersion += 1;
      if (wholeStoreRead) {
        warmViews();
      }
    }
    return true;
  }

  function storeHas(ids) {
    ids.forEach(function (id) {
      if (!storeIds[id]) {
        storeIds[id] = true;
        storeIdCount += 1;
      }
    });
  }

  // The game's rows go, to be read again from the start.
  function forgetHanded() {
    Module['_dalvo_records_forget']();
    handed = { sessions: {}, levels: {} };
    levelRowsHanded = 0;
    storeIds = {};
    storeIdCount = 0;
    wholeStoreRead = false;
    handedVersion += 1;
  }

  function afterGameStarts() {
    return new Promise(function (resolve, reject) {
      (function look() {
        if (ABORT) {
          reject(new Error('the game has stopped'));
        } else if (gameHasStarted()) {
          resolve();
        } else {
          setTimeout(look, 50);
        }
      })();
    });
  }

  function thisTabsRows() {
    return Object.keys(rowsHere).map(function (id) {
      return rowsHere[id];
    });
  }

  // Every record of the store, a slice at a time in id order, then the notes and this tab's
  // rows; rejected when the store cannot be read, and then nothing read stays.
  function readStoreOnce() {
    // The notes first: a note is removed only once its row is in IndexedDB, where the read that
    // follows finds it.
    var notes = readNotes();
    return afterGameStarts()
      .then(function () {
        return ready;
      })
      .then(function (opened) {
        function sliceAfter(after) {
          return resultOf(function () {
            var range = after === null ? null : IDBKeyRange.lowerBound(after, true);
            return opened
              .transaction(ROWS, 'readonly')
              .objectStore(ROWS)
              .getAll(range, RECORDS_SLICE);
          });
        }
        // The next slice is asked for before this one is handed over, so that the browser reads
        // it meanwhile.
        function from(asked) {
          return asked.then(function (slice) {
            if (slice === null) {
              throw new Error('the session log could not be read');
            }
            var next = slice.length < RECORDS_SLICE ? null : sliceAfter(slice[slice.length - 1].id);
            handOver(slice);
            storeHas(
              slice.map(function (entry) {
                return entry.id;
              }),
            );
            return next ? from(next) : null;
          });
        }
        return opened ? from(sliceAfter(null)) : null;
      })
      .then(function () {
        handOver(notes);
        handOver(thisTabsRows());
        wholeStoreRead = true;
        warmViews();
      })
      .catch(function (error) {
        forgetHanded();
        throw error;
      });
  }

  // The store read again (or for the first time), once after any read under way.
  function readStore() {
    if (storeRead) {
      readAgain = true;
      return storeRead;
    }
    storeRead = readStoreOnce().then(
      function () {
        storeRead = null;
        if (readAgain) {
          readAgain = false;
          return readStore();
        }
        return null;
      },
      function (error) {
        storeRead = null;
        readAgain = false;
        throw error;
      },
    );
    return storeRead;
  }

  // Resolved once the game has every row there is: the notes are looked at, and the store is
  // read again when its count is not that of the records found in it.
  function rowsCurrent() {
    return (storeRead || Promise.resolve())
      .then(function () {
        return wholeStoreRead
          ? ready
          : readStore().then(function () {
              return ready;
            });
      })
      .then(function (opened) {
        handOver(readNotes());
        if (!opened) {
          return null;
        }
        return countRecords(opened).then(function (count) {
          return count === storeIdCount ? null : readStore();
        });
      });
  }

  function todayKey() {
    var now = new Date();
    return [now.getFullYear(), now.getMonth() + 1, now.getDate()].join('-');
  }

  // A task of its own for what follows, so that the page can draw and take input in between.
  function nextTask() {
    return new Promise(function (resolve) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function () {
        channel.port1.close();
        resolve();
      };
      channel.port2.postMessage(null);
    });
  }

  function viewKey(everyone) {
    return [
      everyone ? 'everyone' : 'one',
      handedVersion,
      todayKey(),
      JSON.stringify(Module['dalvoPlayers'] ? Module['dalvoPlayers']() : null),
    ].join(' ');
  }

  // The view as the game works it out now, kept until the rows, the day or the players change.
  function viewNow(everyone) {
    var key = viewKey(everyone);
    var kept = everyone ? lastEveryone : lastView;
    if (kept && kept.key === key) {
      return kept.view;
    }
    var json = Module['_dalvo_records_view'](everyone ? 1 : 0);
    if (!json) {
      throw new Error('the game has not started');
    }
    var view = JSON.parse(Module['UTF8ToString'](json));
    if (everyone) {
      lastEveryone = { key: key, view: view };
    } else {
      lastView = { key: key, view: view };
    }
    return view;
  }

  // The game's work for a view, a step per task (app/web/browser_main.cpp): the rows told apart
  // by player, then the player's summary, or each line of "모두 보기" when `everyone`. Stops
  // early when the rows change meanwhile.
  var BY_PLAYER = 0;
  var SUMMARY = 1;
  var EVERYONE_LINE = 2;

  function stepsFor(everyone) {
    var version = handedVersion;
    function step(which) {
      return nextTask().then(function () {
        if (version !== handedVersion || !gameHasStarted()) {
          return null;
        }
        var more = Module['_dalvo_records_step'](which) === 1;
        if (which === BY_PLAYER) {
          return step(everyone ? EVERYONE_LINE : SUMMARY);
        }
        return more ? step(which) : null;
      });
    }
    return step(BY_PLAYER);
  }

  // The figures of the player playing now, or with `everyone` those of "모두 보기", as the game
  // works them out from every row kept; rejected when the rows cannot be read.
  Module['dalvoRecordsView'] = function (everyone) {
    return rowsCurrent().then(function () {
      var kept = everyone ? lastEveryone : lastView;
      if (kept && kept.key === viewKey(everyone)) {
        return kept.view;
      }
      return stepsFor(everyone).then(function () {
        return viewNow(everyone);
      });
    });
  };

  // How many level rows there are, once the store has been read; null before.
  Module['dalvoLevelRowCount'] = function () {
    return wholeStoreRead ? levelRowsHanded : null;
  };

  // While the page rests, both views are worked out ahead a little after the rows change, a
  // step per task, so that the records open at once when asked for; the wait lets a game's
  // session row and its level rows, which come one after the other, be taken as one change.
  var WARM_AFTER_MS = 250;
  var warming = null;

  function warmViews() {
    if (warming !== null) {
      clearTimeout(warming);
    }
    warming = setTimeout(function () {
      warming = null;
      var version = handedVersion;
      stepsFor(false)
        .then(nextTask)
        .then(function () {
          if (version === handedVersion && gameHasStarted()) {
            viewNow(false);
          }
          return stepsFor(true);
        })
        .then(nextTask)
        .then(function () {
          if (version === handedVersion && gameHasStarted()) {
            viewNow(true);
          }
        })
        .catch(function () {
          // Worked out when the records are asked for.
        });
    }, WARM_AFTER_MS);
  }

  function compare(a, b) {
    if (a === b) {
      return 0;
    }
    return a < b ? -1 : 1;
  }

  // Both files' texts, { sessions, levels }, each the header and every row in start-time order, or
  // null while it has none. The records come from the shared store, the notes and the rows of
  // this tab, each once.
  function gather(stored, notes) {
    var byId = { sessions: {}, levels: {} };
    [
      stored,
      notes,
      Object.keys(rowsHere).map(function (id) {
        return rowsHere[id];
      }),
    ].forEach(function (entries) {
      entries.forEach(function (entry) {
        if (!isRecord(entry)) {
          return;
        }
        var ofKind = byId[kindOf(entry)];
        if (supersedes(entry, ofKind[entry.id])) {
          ofKind[entry.id] = entry;
        }
      });
    });
    function textOf(kind, header) {
      var entries = Object.keys(byId[kind]).map(function (id) {
        return byId[kind][id];
      });
      if (entries.length === 0) {
        return null;
      }
      entries.sort(function (a, b) {
        return (
          compare(a.startedAt, b.startedAt) ||
          compare(a.endedAt, b.endedAt) ||
          compare(Number(a.order) || 0, Number(b.order) || 0) ||
          compare(a.id, b.id)
        );
      });
      return (
        header +
        entries
          .map(function (entry) {
            return entry.row;
          })
          .join('')
      );
    }
    return { sessions: textOf('sessions', LOG_HEADER), levels: textOf(LEVELS, LEVELS_HEADER) };
  }

  // Both files' texts; rejected when the shared store cannot be read, rather than giving part of
  // the log. Read again only when something may have been stored since the last read.
  function readLogs() {
    // The notes first: a note is removed only once its row is in IndexedDB, where the read that
    // follows finds it.
    var notes = readNotes();
    return ready.then(function (opened) {
      if (!opened) {
        return gather([], notes);
      }
      var before = changes;
      return countRecords(opened).then(function (count) {
        var key = count === null ? null : count + ' ' + JSON.stringify(notes);
        if (gathered && key !== null && gathered.key === key && before === changes) {
          return gathered.logs;
        }
        before = changes;
        return readRecords(opened).then(function (stored) {
          if (stored === null) {
            throw new Error('the session log could not be read');
          }
          var logs = gather(stored, notes);
          if (key !== null && before === changes) {
            gathered = { key: key, logs: logs };
          }
          return logs;
        });
      });
    });
  }

  // The CSV for the download: the header and every row, in start-time order; null while there is
  // none. Rejected when the shared store cannot be read, rather than giving part of the log.
  // `kind` 'levels' gives the levels file, anything else the session log.
  Module['dalvoReadLog'] = function (kind) {
    return readLogs().then(function (logs) {
      return kind === LEVELS ? logs.levels : logs.sessions;
    });
  };

  // The rows are read for the records from the start, so that the records open at once.
  Module['postRun'] = [].concat(Module['postRun'] || [], function () {
    readStore().catch(function () {
      // Read again when the records are asked for, and said there if it fails again.
    });
  });

  // Calls `listener` once rows are known not to outlive this visit: the browser gives no storage
  // at all, or none of it took a row (the page says so).
  Module['dalvoWhenRowsNotKept'] = function (listener) {
    if (saidNotKept) {
      listener();
    } else {
      notKeptListeners.push(listener);
    }
  };

  if (navigator.storage && navigator.storage.persist) {
    navigator.storage.persist().catch(function () {});
  }

  // Leaving the page (closing or reloading the tab, following a link) is how the browser closes
  // the game's window: the running session is written as stopped and kept while the page still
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

  // A hidden page may be closed with its browser, or killed, without a pagehide: what the running
  // session has done so far is kept now, as the stopped row it would be.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState !== 'hidden' || !runtimeInitialized || ABORT) {
      return;
    }
    try {
      Module['_dalvo_page_hidden']();
    } catch (error) {
      // The game is gone already; there is no session left to keep.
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

  // The runtime's loader of the data file (the game's font) throws from its request's handlers
  // when the file does not arrive, and would leave the game waiting for it for good: such an
  // error before the game has started is the abort it stands for.
  var DATA_FILE = 'dalvo_41.data';
  window.addEventListener('error', function (event) {
    var message = String(event.message || '');
    if (runtimeInitialized || ABORT || message.indexOf(DATA_FILE) < 0) {
      return;
    }
    event.preventDefault();
    abort('the game could not be downloaded (' + message.replace(/^Uncaught Error: /, '') + ')');
  });

  // A data file that arrived short (a cache or a server that cut it off) is taken as it is: the
  // files it holds, all under /assets, must add up to its size before the game may start.
  var DATA_BYTES = parseInt('__DALVO_DATA_BYTES__', 10);
  var DATA_ROOT = '/assets';

  function bytesUnder(path) {
    var stat = FS.stat(path);
    if (!FS.isDir(stat.mode)) {
      return stat.size;
    }
    return FS.readdir(path).reduce(function (sum, name) {
      return name === '.' || name === '..' ? sum : sum + bytesUnder(path + '/' + name);
    }, 0);
  }

  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    // Run once every file has arrived, before the game's own code.
    addOnInit(function () {
      var arrived = 0;
      try {
        arrived = bytesUnder(DATA_ROOT);
      } catch (error) {
        arrived = 0;
      }
      if (arrived < DATA_BYTES) {
        abort(
          'the game could not be downloaded (' +
            DATA_FILE +
            ': ' +
            arrived +
            ' of ' +
            DATA_BYTES +
            ' bytes)',
        );
      }
    });
  });
})();

// The progress kept between games and the page's options (web/js/progress.js shows them): one
// small record per key in a store of its own, `player:<id>` with the level the player's games
// reached and whether the last was finished, and `options`. Tabs of the origin share it, and each
// write is noted in local storage first, so a tab closed before IndexedDB has it loses nothing;
// the other tabs see the note at once. Of two copies of an options record the newer wins; of two
// player records the higher level, unless the newer is a game played to its end or a game after
// one: the level kept never goes back because a tab started again at level 1. The game reads and
// writes the whole record as its JSON text, from and to the copy held here, which is read before
// the game starts and again whenever the page is shown.
(function () {
  var DATABASE = 'dalvo_41.progress';
  var RECORDS = 'records';
  var NOTE_PREFIX = 'dalvo_41.progress.';
  var PLAYER_PREFIX = 'player:';
  var OPTIONS = 'options';
  // The players of a device with more than one, each a record of its own so that two tabs adding
  // players at once keep both (a removed one stays as a record marked so), the one chosen last,
  // and the options of each player but the default, whose are `options`.
  var PERSON_PREFIX = 'person:';
  var CHOSEN = 'chosen';
  var OPTIONS_PREFIX = 'options:';
  var DEFAULT_PLAYER = '기본';
  var LAST_LEVEL = 20;

  // The records by key, as last read or written.
  var records = {};

  var reported = false;
  // A record this build did not write (another build's, or a damaged one) is left out, once said.
  function reportIgnored() {
    if (!reported) {
      reported = true;
      console.warn('지시 따르기: a kept progress record could not be read and is ignored');
    }
  }

  function isRecord(value) {
    if (
      value === null ||
      typeof value !== 'object' ||
      typeof value.key !== 'string' ||
      typeof value.at !== 'number' ||
      !isFinite(value.at)
    ) {
      return false;
    }
    if (value.key.indexOf(PLAYER_PREFIX) === 0) {
      return (
        Number.isInteger(value.level) &&
        value.level >= 1 &&
        value.level <= LAST_LEVEL &&
        typeof value.finished === 'boolean'
      );
    }
    if (value.key.indexOf(PERSON_PREFIX) === 0) {
      return (
        typeof value.name === 'string' &&
        Number.isInteger(value.sign) &&
        typeof value.order === 'number' &&
        typeof value.removed === 'boolean'
      );
    }
    if (value.key === CHOSEN) {
      return typeof value.id === 'string';
    }
    // The options: "slow_messages", as every build has kept it, and the whole options object
    // of the game's in `values`, which older builds did not keep.
    return (
      (value.key === OPTIONS || value.key.indexOf(OPTIONS_PREFIX) === 0) &&
      typeof value.slow_messages === 'boolean' &&
      (value.values === undefined ||
        (value.values !== null && typeof value.values === 'object' && !Array.isArray(value.values)))
    );
  }

  // The options object as the game reads it, "slow_messages" as its record holds it.
  function optionsOf(record) {
    var values = Object.assign({}, (record && record.values) || {});
    values.slow_messages = Boolean(record && record.slow_messages);
    return values;
  }

  var DEFAULT_OPTIONS = JSON.stringify(optionsOf(null));

  function writeOptions(key, values) {
    write({
      key: key,
      slow_messages: Boolean(values.slow_messages),
      values: values,
      at: now(),
    });
  }

  // The one of two copies of a key that stands; either may be missing.
  function combined(a, b) {
    if (!a || !b) {
      return a || b;
    }
    var older = b.at > a.at ? a : b;
    var newer = older === a ? b : a;
    var bothUnfinished =
      older.key.indexOf(PLAYER_PREFIX) === 0 && !older.finished && !newer.finished;
    return bothUnfinished && older.level > newer.level ? older : newer;
  }

  // Takes a copy read from a store: kept when it stands; true when it changed what is held here.
  function take(record) {
    if (!isRecord(record)) {
      reportIgnored();
      return false;
    }
    var was = records[record.key];
    records[record.key] = combined(was, record);
    return records[record.key] !== was;
  }

  function readNote(store, name) {
    try {
      return JSON.parse(store.getItem(name));
    } catch (error) {
      return null;
    }
  }

  // Each note on its own: one that cannot be read costs only itself.
  function readNotes() {
    var notes = [];
    var store = localStore();
    var names = [];
    try {
      for (var index = 0; store && index < store.length; index += 1) {
        names.push(store.key(index));
      }
    } catch (error) {
      // The notes listed so far.
    }
    names.forEach(function (name) {
      if (name !== null && name.indexOf(NOTE_PREFIX) === 0) {
        notes.push(readNote(store, name));
      }
    });
    return notes;
  }

  function openStore() {
    return openDatabase(DATABASE, RECORDS, 'key');
  }

  function readStored(database) {
    return new Promise(function (resolve) {
      if (!database) {
        resolve([]);
        return;
      }
      try {
        var reading = database.transaction(RECORDS, 'readonly').objectStore(RECORDS).getAll();
        reading.onsuccess = function () {
          resolve(reading.result || []);
        };
        reading.onerror = function () {
          resolve([]);
        };
      } catch (error) {
        resolve([]);
      }
    });
  }

  function announce() {
    try {
      window.dispatchEvent(new Event('dalvo-progress'));
    } catch (error) {
      // A page without listeners.
    }
  }

  // Puts the record unless the stored copy stands against it (another tab's, not yet seen here),
  // which is then taken here instead.
  function store(database, record) {
    if (!database) {
      return;
    }
    try {
      var transaction = database.transaction(RECORDS, 'readwrite', { durability: 'strict' });
      var kept = transaction.objectStore(RECORDS);
      var reading = kept.get(record.key);
      reading.onsuccess = function () {
        var stored = isRecord(reading.result) ? reading.result : null;
        if (combined(stored, record) === record) {
          kept.put(record);
        } else if (take(stored)) {
          announce();
        }
      };
      transaction.oncomplete = function () {
        // The note goes once IndexedDB holds this write, unless a newer one has replaced it.
        var notes = localStore();
        try {
          var note = notes && JSON.parse(notes.getItem(NOTE_PREFIX + record.key));
          if (note && note.at === record.at) {
            notes.removeItem(NOTE_PREFIX + record.key);
          }
        } catch (error) {
          // Left for the next read, which finds the same record stored.
        }
      };
    } catch (error) {
      // The note keeps the record.
    }
  }

  var database = openStore();

  // The records of every tab: IndexedDB's and the notes, merged into those held here, which may
  // hold a write that neither had when they were read.
  function refresh() {
    return database.then(readStored).then(function (stored) {
      stored.concat(readNotes()).forEach(take);
      announce();
    });
  }

  function write(record) {
    records[record.key] = record;
    var notes = localStore();
    try {
      if (notes) {
        notes.setItem(NOTE_PREFIX + record.key, JSON.stringify(record));
      }
    } catch (error) {
      // Storage full or disabled: IndexedDB, or this tab, keeps the record.
    }
    database.then(function (opened) {
      store(opened, record);
    });
    announce();
  }

  // The progress and the options as the game's JSON text, or null while nothing is kept.
  function progressText() {
    var players = {};
    var any = false;
    Object.keys(records).forEach(function (key) {
      var record = records[key];
      if (key.indexOf(PLAYER_PREFIX) === 0) {
        players[key.slice(PLAYER_PREFIX.length)] = {
          level: record.level,
          finished: record.finished,
        };
        any = true;
      }
    });
    var options = records[OPTIONS];
    if (!any && !options && !peopleKeys().length) {
      return null;
    }
    var text = {
      players: players,
      options: optionsOf(options),
    };
    var playerOptions = {};
    Object.keys(records).forEach(function (key) {
      var values = optionsOf(records[key]);
      if (key.indexOf(OPTIONS_PREFIX) === 0 && JSON.stringify(values) !== DEFAULT_OPTIONS) {
        playerOptions[key.slice(OPTIONS_PREFIX.length)] = values;
      }
    });
    if (Object.keys(playerOptions).length) {
      text.player_options = playerOptions;
    }
    var people = peopleKeys();
    if (people.length) {
      text.people = {};
      people.forEach(function (key) {
        text.people[key.slice(PERSON_PREFIX.length)] = {
          name: records[key].name,
          sign: records[key].sign,
        };
      });
      text.chosen = records[CHOSEN] ? records[CHOSEN].id : '';
    }
    return JSON.stringify(text);
  }

  // The keys of the players kept, in the order they were added.
  function peopleKeys() {
    return Object.keys(records)
      .filter(function (key) {
        return key.indexOf(PERSON_PREFIX) === 0 && !records[key].removed;
      })
      .sort(function (a, b) {
        return records[a].order - records[b].order || (a < b ? -1 : 1);
      });
  }

  var stamp = 0;
  // Strictly increasing, so that two writes of one tab in the same millisecond keep their order.
  function now() {
    stamp = Math.max(Date.now(), stamp + 1);
    return stamp;
  }

  Module['dalvoReadProgress'] = function () {
    try {
      return progressText();
    } catch (error) {
      return null;
    }
  };

  // The options the game gives for a key, written only when they differ from those kept.
  function keepOptions(key, given) {
    var wanted = given && typeof given === 'object' ? given : {};
    var values = Object.assign({}, wanted, { slow_messages: Boolean(wanted.slow_messages) });
    var kept = records[key] ? JSON.stringify(optionsOf(records[key])) : DEFAULT_OPTIONS;
    if (kept !== JSON.stringify(values)) {
      writeOptions(key, values);
    }
  }

  // Called by the game with the whole record: only the keys that changed are written, so a tab
  // never writes back another tab's keys as it last saw them, and a level the record held here
  // stands against is not written at all.
  Module['dalvoKeepProgress'] = function (text) {
    var given;
    try {
      given = JSON.parse(text);
    } catch (error) {
      return;
    }
    var players = (given && given.players) || {};
    Object.keys(players).forEach(function (player) {
      var record = {
        key: PLAYER_PREFIX + player,
        level: Number(players[player].level),
        finished: Boolean(players[player].finished),
        at: now(),
      };
      var was = records[record.key];
      var same = was && was.level === record.level && was.finished === record.finished;
      if (isRecord(record) && !same && combined(was, record) === record) {
        write(record);
      }
    });
    keepOptions(OPTIONS, given && given.options);
    var playerOptions = (given && given.player_options) || {};
    Object.keys(records)
      .filter(function (key) {
        return key.indexOf(OPTIONS_PREFIX) === 0;
      })
      .concat(
        Object.keys(playerOptions).map(function (player) {
          return OPTIONS_PREFIX + player;
        }),
      )
      .forEach(function (key) {
        keepOptions(key, playerOptions[key.slice(OPTIONS_PREFIX.length)]);
      });
    keepPeople(given && given.people, given && given.chosen);
  };

  // The game's list of players, written player by player: one that the list has lost was removed.
  function keepPeople(people, chosen) {
    if (!people || typeof people !== 'object') {
      return;
    }
    Object.keys(people).forEach(function (id, index) {
      var was = records[PERSON_PREFIX + id];
      var person = people[id] || {};
      if (!was || was.removed || was.name !== person.name || was.sign !== person.sign) {
        write({
          key: PERSON_PREFIX + id,
          name: String(person.name),
          sign: Number(person.sign) | 0,
          order: was ? was.order : now() + index,
          removed: false,
          at: now(),
        });
      }
    });
    peopleKeys().forEach(function (key) {
      if (!Object.prototype.hasOwnProperty.call(people, key.slice(PERSON_PREFIX.length))) {
        var was = records[key];
        write({
          key: key,
          name: was.name,
          sign: was.sign,
          order: was.order,
          removed: true,
          at: now(),
        });
      }
    });
    if (typeof chosen === 'string' && (!records[CHOSEN] || records[CHOSEN].id !== chosen)) {
      write({ key: CHOSEN, id: chosen, at: now() });
    }
  }

  function optionsKey(player) {
    return !player || player === DEFAULT_PLAYER ? OPTIONS : OPTIONS_PREFIX + player;
  }

  // The player playing: the one chosen last, while still one of the list.
  function playingNow() {
    var chosen = records[CHOSEN] && records[CHOSEN].id;
    var person = chosen && records[PERSON_PREFIX + chosen];
    return person && !person.removed ? chosen : DEFAULT_PLAYER;
  }

  // The page's own switch: slow messages on or off for a player (the one playing when none is
  // named), as the game's switch turns them (holding a message until a press is then off too).
  Module['dalvoSetSlowMessages'] = function (on, player) {
    var key = optionsKey(player || playingNow());
    var values = optionsOf(records[key]);
    delete values.messages_until_press;
    values.slow_messages = Boolean(on);
    writeOptions(key, values);
  };

  // The text of a call into the game with the options object of the player playing, its length
  // beside it.
  function withOptionsText(call) {
    var text = JSON.stringify(optionsOf(records[optionsKey(playingNow())]));
    var bytes = Module['lengthBytesUTF8'](text);
    var at = Module['_malloc'](bytes + 1);
    Module['stringToUTF8'](text, at, bytes + 1);
    try {
      return Module['UTF8ToString'](call(at, bytes));
    } finally {
      Module['_free'](at);
    }
  }

  // The settings dialog's rows (web/js/settings.js), worked out by the game's own table of the
  // settings screen, for the player playing; null before the game has started.
  Module['dalvoSettingsRows'] = function () {
    if (typeof Module['_dalvo_settings_rows'] !== 'function') {
      return null;
    }
    return JSON.parse(withOptionsText(Module['_dalvo_settings_rows']));
  };

  // Steps a row of the settings to its next (1) or previous (-1) choice, and keeps the options.
  Module['dalvoStepSetting'] = function (row, direction) {
    if (typeof Module['_dalvo_step_setting'] !== 'function') {
      return;
    }
    var key = optionsKey(playingNow());
    var stepped = withOptionsText(function (at, bytes) {
      return Module['_dalvo_step_setting'](at, bytes, row, direction);
    });
    writeOptions(key, JSON.parse(stepped));
  };

  Module['dalvoProgressRecord'] = function (player) {
    var record = records[PLAYER_PREFIX + player];
    var options = records[optionsKey(player)];
    return {
      level: record ? record.level : 0,
      finished: record ? record.finished : false,
      slowMessages: Boolean(options && options.slow_messages),
    };
  };

  // The game's exports can be called once its runtime runs (a progress event comes earlier).
  var running = false;
  Module['postRun'] = [].concat(Module['postRun'] || [], function () {
    running = true;
  });

  // The players' dialog asks the game, which keeps the list and checks the names typed; null
  // until the game has started.
  Module['dalvoPlayers'] = function (change, id, name, sign) {
    if (!running) {
      return null;
    }
    // An unpaired surrogate would reach the game re-coded as some other letter: it goes as a NUL,
    // which the game refuses like any control character.
    var typed = String(name || '').replace(/[\ud800-\udfff]/gu, '\u0000');
    var texts = [change || '', id || '', typed].map(function (text) {
      var bytes = Module['lengthBytesUTF8'](text);
      var at = Module['_malloc'](bytes + 1);
      Module['stringToUTF8'](text, at, bytes + 1);
      return { at: at, bytes: bytes };
    });
    try {
      var json = Module['_dalvo_players'](
        texts[0].at,
        texts[1].at,
        texts[2].at,
        texts[2].bytes,
        Number(sign) | 0,
      );
      return json ? JSON.parse(Module['UTF8ToString'](json)) : null;
    } finally {
      texts.forEach(function (text) {
        Module['_free'](text.at);
      });
    }
  };

  // The game starts once the kept records are read, so that its first menu and its first write
  // know them; a read that fails starts it all the same.
  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    addRunDependency('dalvo-progress');
    var started = false;
    function start() {
      if (!started) {
        started = true;
        removeRunDependency('dalvo-progress');
      }
    }
    try {
      refresh().then(start, start);
    } catch (error) {
      start();
    }
  });

  // Another tab's write, as its note arrives; a removed note is the same record stored.
  window.addEventListener('storage', function (event) {
    if (event.key && event.key.indexOf(NOTE_PREFIX) === 0 && event.newValue !== null) {
      var note;
      try {
        note = JSON.parse(event.newValue);
      } catch (error) {
        note = null;
      }
      if (take(note)) {
        announce();
      }
    }
  });

  // Another tab may have played meanwhile.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible') {
      refresh();
    }
  });
  window.addEventListener('focus', refresh);
})();
