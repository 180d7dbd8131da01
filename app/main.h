// The entry points: the start banner, the desktop program and the browser program.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// Where the browser build keeps its session log: a folder of the runtime's file system that the
// page stores in the browser's own storage. The bundle's script names the same folder.
inline constexpr std::string_view BROWSER_LOG_DIR = "/dalvo_data/session_logs";

// "현재 플랫폼: " and the platform's name, the banner's last line.
std::string banner_platform_line();

// Five lines: a rule of 60 "=", the title, the subtitle, the rule again and the platform.
std::string banner_text();
void print_banner(std::ostream& out);

#ifndef __EMSCRIPTEN__
// The desktop program: settings, banner, the game until its window closes or the program is
// ended from outside, then the clean-up that writes an unfinished session as "stopped". Always 0.
int run_desktop();
#endif

#ifdef __EMSCRIPTEN__
// The browser program (web/browser_main.cpp): the same banner and game, with the page overlay
// installed, run as one frame per animation frame of the browser.
void run_web();
#endif
