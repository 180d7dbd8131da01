// The game rests between inputs: after a couple of frames in which nothing happened it asks the
// browser for no more animation frames (app/main.cpp), so a tablet left on the menu does no work.
// Whatever can change what it shows wakes it: input on the canvas or anywhere on the page (a page
// button queues its action on a press, which the game takes in its next frame), a resize, the
// page hidden or shown, the focus moving, and the host page's own Module.dalvoWake. Linked into
// dalvo_41.js ahead of the runtime, so it works for any page that hosts the bundle.
(function () {
  function wake() {
    if (runtimeInitialized && !ABORT) {
      Module['_dalvo_wake']();
    }
  }

  Module['dalvoWake'] = wake;
  var options = { capture: true, passive: true };
  ['keydown', 'keyup', 'pointerdown', 'pointerup', 'click', 'touchstart', 'touchend', 'wheel',
    'resize', 'focus', 'blur', 'pageshow'].forEach(function (type) {
    window.addEventListener(type, wake, options);
  });
  ['visibilitychange', 'focusin', 'focusout'].forEach(function (type) {
    document.addEventListener(type, wake, options);
  });
})();
