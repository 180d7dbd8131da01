// The canvas is the one the page gave as Module.canvas, whatever its id: the runtime's own "#canvas"
// names it, so that the game draws on it, listens for presses and keys on it and sizes it. A page
// that gave none cannot show the game, and is told so through Module.onAbort like any failure to
// start. Linked into dalvo_41.js ahead of the runtime.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  var canvas = Module['canvas'];
  if (typeof HTMLCanvasElement === 'undefined' || !(canvas instanceof HTMLCanvasElement)) {
    abort('the game could not start: the page gave no canvas (Module.canvas)');
  }
  specialHTMLTargets['#canvas'] = canvas;
});
