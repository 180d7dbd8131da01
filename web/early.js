// Asks for the game's wasm and compiles it while it streams, from the page's head: on a slow phone
// the compiler then works while the page is still laid out and its own module and the runtime
// script arrive and run. The runtime takes the compilation over (Module.dalvoWasm, a promise of a
// copy of the response and of the compilation; web/stream_wasm.js). A classic script of its own,
// run as soon as it arrives.
(function () {
  var WASM = 'dalvo_41.wasm';
  var WASM_TYPE = /^application\/wasm\b/;
  var module = (window.Module = window.Module || {});
  // The runtime is there already and asks for the wasm itself.
  if (module.dalvoWasm || module.instantiateWasm || !window.WebAssembly || !window.fetch) {
    return;
  }
  module.dalvoWasm = fetch(WASM, { credentials: 'same-origin' }).then(function (response) {
    if (!response.ok || !response.body || !WASM_TYPE.test(response.headers.get('Content-Type'))) {
      return { response: response, compiled: null };
    }
    var copy = response.clone();
    // The response itself, so that the browser keeps the compiled code under its URL.
    var compiled = WebAssembly.compileStreaming(response);
    // Whatever fails is reported by the runtime, which waits on this.
    compiled.catch(function () {});
    return { response: copy, compiled: compiled };
  });
  // So is a fetch that fails.
  module.dalvoWasm.catch(function () {});
})();
