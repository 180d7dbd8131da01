// The wasm is compiled while it downloads (WebAssembly.instantiateStreaming, or the page's own
// WebAssembly.compileStreaming begun before this script ran, handed over as Module.dalvoWasm: a
// promise of the response's copy and the compilation), and its bytes are counted on a copy of the
// same response so that the page's bar shows its download in one
// count with the data file's, which the runtime reports through Module.setStatus ("Downloading
// data... (loaded/total)"). A gzip response does not say how long it will be once unpacked, so the
// size is written into this file when the build has made the wasm. Linked into dalvo_41.js ahead
// of the runtime, so abort and locateFile are in scope.
(function () {
  var WASM_BYTES = parseInt('__DALVO_WASM_BYTES__', 10);
  var WASM_DOWNLOAD = 'wasm';
  var WASM_TYPE = /^application\/wasm\b/;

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
  // The wasm as it arrives: its response and, where the page began compiling it already (while
  // this script was on its way and running), that compilation.
  function arriving(url) {
    if (Module['dalvoWasm']) {
      return Module['dalvoWasm'];
    }
    return fetch(url, { credentials: 'same-origin' }).then(function (response) {
      return { response: response, compiled: null };
    });
  }

  // The response itself goes to the compiler, so that the browser keeps the compiled code for
  // the next visit under the file's URL. The compiler insists on the wasm type: a file served
  // under another is handed over as a new response of that type, which is compiled as quickly
  // but is not kept.
  function instantiate(response, imports) {
    if (WASM_TYPE.test(response.headers.get('Content-Type') || '')) {
      return WebAssembly.instantiateStreaming(response, imports);
    }
    return WebAssembly.instantiateStreaming(
      new Response(response.body, { headers: { 'Content-Type': 'application/wasm' } }),
      imports,
    );
  }

  Module['instantiateWasm'] = function (imports, receiveInstance) {
    var url = locateFile('dalvo_41.wasm');
    arriving(url).then(
      function (arrived) {
        var response = arrived.response;
        if (!response.ok || !response.body) {
          abort('the game could not be downloaded (' + url + ': ' + response.status + ')');
          return;
        }
        countWasmBytes(0);
        var compiled;
        var counted;
        if (arrived.compiled) {
          // The page's response is a copy of the one its compiler reads.
          counted = countAll(response.body).catch(function () {});
          compiled = arrived.compiled.then(function (module) {
            return WebAssembly.instantiate(module, imports).then(function (instance) {
              return { instance: instance, module: module };
            });
          });
        } else {
          counted = countAll(response.clone().body).catch(function () {});
          compiled = instantiate(response, imports);
        }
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
