// The entry points: the start banner and the desktop program.
#pragma once

#include <ostream>
#include <string>

// "현재 플랫폼: " and the platform's name, the banner's last line.
std::string banner_platform_line();

// Five lines: a rule of 60 "=", the title, the subtitle, the rule again and the platform.
void print_banner(std::ostream& out);

// The desktop program: settings, banner, the game until its window closes, then the clean-up
// that writes an unfinished session as "stopped". Always 0.
int run_desktop();

#ifdef __EMSCRIPTEN__
// The browser program: the same banner and game, with the page overlay installed, run as one
// frame per animation frame of the browser.
void run_web();
#endif
