# Writes the raw RGBA pixels of a square icon as a C++ header.
#   cmake -DRGBA=<file> -DSIZE=<pixels> -DOUTPUT=<header> -P embed_rgba.cmake
file(READ ${RGBA} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR expected "${SIZE} * ${SIZE} * 4 * 2")
if(NOT hex_length EQUAL expected)
    message(FATAL_ERROR "${RGBA} holds ${hex_length} hex digits, not ${expected}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from packaging/icon/dalvo-41.svg at build time.\n#pragma once\n\n"
    "#include <array>\n\n"
    "inline constexpr int WINDOW_ICON_SIZE = ${SIZE};\n"
    "inline constexpr std::array<unsigned char, ${SIZE} * ${SIZE} * 4> WINDOW_ICON_RGBA{\n"
    "${bytes}};\n")
