// Starts the game. The runtime above keeps every name it uses to itself but its factory; this
// classic-script tail hands it the host page's Module object (set up before this script, with
// its canvas, say), or a new one, which the runtime then fills in.
(function () {
  var module = typeof Module === 'object' && Module !== null ? Module : (window.Module = {});
  // A failure has been reported through Module.onAbort by the time the promise is rejected.
  createDalvo41(module).catch(function () {});
})();
