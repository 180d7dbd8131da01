// The game's icon on its desktop window, where the task bar and the window switcher show it. The
// pixels are compiled in, rasterised at build time from packaging/icon/dalvo-41.svg, the one
// drawing behind every icon of the game.
#pragma once

struct SDL_Window;

// A window that takes no icon keeps the system's default; the browser build has the page's.
void set_window_icon(SDL_Window* window);
