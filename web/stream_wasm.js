// The wasm is compiled while it downloads (WebAssembly.instantiateStreaming), and its bytes are
// counted on a copy of the same response so that the page's bar shows its download in one
// count with the data file's, which the runtime reports through Module.setStatus ("Downloading
// data... (loaded/total)"). A gzip response does not say how long it will be once unpacked, so the
// size is written into this file when the build has made the wasm. Linked into dalvo_41.js ahead
// of the runtime, so abort and locateFile are in scope.
(function () {
  var WASM_BYTES = parseInt('__DALVO_WASM_BYTES__', 10);
  var WASM_DOWNLOAD = 'wasm';

  function reportDownloads() {
    var downloads = Module['dataFileDownloads'];
    var loaded = 0;
    var total = 0;
    var started = 0;
    for (var name in downloads) {
      loaded += downloads[name].loaded;
      total += downloads[name].total;
      started += 1;
    }
    // Files that have not started yet are reckoned as large as the average of those that have.
    total = Math.ceil((total * Module['expectedDataFileDownloads']) / started);
    if (Module['setStatus']) {
      Module['setStatus']('Downloading data... (' + loaded + '/' + total + ')');
    }
  }

  function countWasmBytes(loaded) {
    Module['dataFileDownloads'] = Module['dataFileDownloads'] || {};
    Module['dataFileDownloads'][WASM_DOWNLOAD] = {
      loaded: loaded,
      total: Math.max(loaded, WASM_BYTES),
    };
    reportDownloads();
  }

  // Reads the counting copy to its end; the response itself goes to the compiler.
  function countAll(stream) {
    var reader = stream.getReader();
    var loaded = 0;
    function next() {
      return reader.read().then(function (part) {
        if (!part.done) {
          loaded += part.value.byteLength;
          countWasmBytes(loaded);
          return next();
        }
      });
    }
    return next();
  }

  // A host page's own way of instantiating the wasm comes first.
  if (Module['instantiateWasm']) {
    return;
  }
  Module['expectedDataFileDownloads'] = (Module['expectedDataFileDownloads'] || 0) + 1;
  Module['instantiateWasm'] = function (imports, receiveInstance) {
    var url = locateFile('dalvo_41.wasm');
    fetch(url, { credentials: 'same-origin' }).then(
      function (response) {
        if (!response.ok || !response.body) {
          abort('the game could not be downloaded (' + url + ': ' + response.status + ')');
          return;
        }
        countWasmBytes(0);
        var counted = countAll(response.clone().body).catch(function () {});
        // The response itself goes to the compiler, so that the browser keeps the compiled code
        // for the next visit under the file's URL. The compiler insists on the wasm type: a file
        // served under another is handed over as a new response of that type, which is compiled
        // as quickly but is not kept.
        var wasmType = /^application\/wasm\b/.test(response.headers.get('Content-Type') || '');
        var compiled = WebAssembly.instantiateStreaming(
          wasmType
            ? response
            : new Response(response.body, { headers: { 'Content-Type': 'application/wasm' } }),
          imports,
        );
        Promise.all([compiled, counted]).then(
          function (results) {
            receiveInstance(results[0].instance, results[0].module);
          },
          function (reason) {
            abort('the game could not be started (' + reason + ')');
          },
        );
      },
      function () {
        abort('the game could not be downloaded (' + url + ')');
      },
    );
    return {};
  };
})();
