// Paths and UTF-8 text. SDL, SDL2_ttf and the game's own texts name files in UTF-8 on every
// platform; a path built from plain char would be read in the ANSI code page on Windows and
// break every name outside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
