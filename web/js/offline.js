// Keeps the game playable without a network once it has been loaded: the service worker (sw.js,
// written by the build) caches the bundle, the page and its fonts.
export function keepForOffline() {
  if ('serviceWorker' in navigator) {
    // A page opened from a file or over plain HTTP from another machine has no service worker.
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
}
