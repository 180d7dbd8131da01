// The game rests between inputs: after a couple of frames in which nothing happened it asks the
// browser for no more animation frames (app/main.cpp), so a tablet left on the menu does no work.
// At rest it still looks at the page a few times a second, for an action queued with no input (a
// timer, a message, a switch-access device) and for a page object installed late or replaced.
// Input anywhere on the page wakes it at once, as do a resize, the page hidden or shown and the
// focus moving; Module.dalvoWake is a shortcut for a page that would rather not wait for the next
// look. Linked into dalvo_41.js ahead of the runtime, so it works for any page that hosts the
// bundle.

// The page object last seen and its number, which changes when another object takes its place
// (app/web_page_seam.cpp).
var pageUiSeen = { object: null, id: 0 };

(function () {
  function wake() {
    if (runtimeInitialized && !ABORT) {
      Module['_dalvo_wake']();
    }
  }

  Module['dalvoWake'] = wake;
  var options = { capture: true, passive: true };
  [
    'keydown',
    'keyup',
    'pointerdown',
    'pointerup',
    'click',
    'touchstart',
    'touchend',
    'wheel',
    'resize',
    'focus',
    'blur',
    'pageshow',
  ].forEach(function (type) {
    window.addEventListener(type, wake, options);
  });
  ['visibilitychange', 'focusin', 'focusout'].forEach(function (type) {
    document.addEventListener(type, wake, options);
  });
})();
