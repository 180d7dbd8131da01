// Closing or leaving the tab, which is how the browser closes the game's window.

export function installLifecycle() {
  // The game writes the running session as stopped while the page can still save it.
  window.addEventListener('pagehide', () => {
    const closing = window.Module && window.Module._dalvo_page_closing;
    if (typeof closing === 'function') {
      try {
        closing();
      } catch (error) {
        // The runtime has not started yet, so there is no session to write.
      }
    }
  });

  // A page brought back from the browser's back-forward cache has already written its session as
  // stopped; starting afresh keeps every later session recorded.
  window.addEventListener('pageshow', (event) => {
    if (event.persisted) {
      window.location.reload();
    }
  });
}
