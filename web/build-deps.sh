#!/usr/bin/env bash
# Builds SDL2, FreeType and SDL2_ttf as static libraries from Debian's own
# source packages, for one of two targets, and caches the result outside the
# clone:
#   wasm   WebAssembly, with Debian's emscripten (the default)
#   mingw  64-bit Windows, with Debian's mingw-w64 (posix threads) and the
#          toolchain file tools/mingw-w64-x86_64.cmake
#
# Usage:  bash web/build-deps.sh [wasm|mingw]
#         PREFIX=$(bash web/build-deps.sh | tail -1)
# The install prefix is the last (only) line on stdout; all logging is on
# stderr. Environment:
#   DALVO_WEB_CACHE  wasm cache root (default ${XDG_CACHE_HOME:-$HOME/.cache}/dalvo_41-web)
#   DALVO_WIN_CACHE  mingw cache root (default ${XDG_CACHE_HOME:-$HOME/.cache}/dalvo_41-win)
# The cache lives under <root>/<key>, where the key names the Debian source
# versions of libsdl2, freetype and libsdl2-ttf, the compiler package
# versions and RECIPE, and for wasm a hash of its build flags;
# <key>/prefix/.complete marks a finished build.
set -euo pipefail

target=${1:-wasm}
case $target in
  wasm | mingw) ;;
  *) printf 'usage: %s [wasm|mingw]\n' "$0" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)

# Bump when the build recipe below changes so old caches are not reused.
RECIPE=2
# The same for the Windows build.
RECIPE_MINGW=1

# --- The wasm libraries: small over fast -----------------------------------------
# (part of the wasm cache key by themselves)
if [[ $target == wasm ]]; then
  # Built for size as LLVM bitcode, so that the game's own -Oz -flto link optimises across them
  # and keeps only what the game reaches.
  wasm_cflags="-Oz -flto"
  # SDL: a window on the canvas with keyboard, mouse and touch events, drawn by the software
  # renderer. No sound, game controllers, haptics, sensors, power, locale or URL opening, no
  # WebGL; no blitters for palette, 16-bit or RLE surfaces, no generic blitters and no YUV
  # conversion, which the game never needs.
  sdl_options=(
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
    -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_LOADSO=OFF
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF
  )
  sdl_cflags="-DSDL_HAVE_BLIT_0=0 -DSDL_HAVE_BLIT_1=0 -DSDL_HAVE_BLIT_N_RGB565=0"
  sdl_cflags+=" -DSDL_HAVE_BLIT_AUTO=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_YUV=0"
  # FreeType: only the modules the game's font needs (OpenType with CID-keyed CFF outlines,
  # hinted and rendered antialiased; without the hinter its glyphs come out at the wrong size),
  # and none of the options for other formats: compressed, Mac, SVG, colour or bitmap fonts,
  # variations, glyph names and LCD filtering.
  freetype_modules=(
    "FT_Module_Class, psaux_module_class"
    "FT_Module_Class, pshinter_module_class"
    "FT_Module_Class, sfnt_module_class"
    "FT_Driver_ClassRec, cff_driver_class"
    "FT_Renderer_Class, ft_smooth_renderer_class"
  )
  freetype_options_off=(
    FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_MAC_FONTS
    FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL FT_CONFIG_OPTION_SVG
    FT_CONFIG_OPTION_POSTSCRIPT_NAMES FT_CONFIG_OPTION_ADOBE_GLYPH_LIST
    FT_CONFIG_OPTION_SUBPIXEL_RENDERING TT_CONFIG_OPTION_EMBEDDED_BITMAPS
    TT_CONFIG_OPTION_COLOR_LAYERS TT_CONFIG_OPTION_POSTSCRIPT_NAMES TT_CONFIG_OPTION_SFNT_NAMES
    TT_CONFIG_OPTION_BYTECODE_INTERPRETER TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF
  )
fi

log() { printf '[build-deps] %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

is_root() { [[ $(id -u) -eq 0 ]]; }

# Prints the command a non-root user has to run, then stops: we must not
# guess at sudo in CI or scripts without a terminal.
need_root() {
  log "$1"
  printf '%s\n' "$2" >&2
  exit 1
}

export DEBIAN_FRONTEND=noninteractive

# --- 1. Debian packages -------------------------------------------------------
if [[ $target == wasm ]]; then
  required=(emscripten node-acorn dpkg-dev cmake make)
else
  required=(g++-mingw-w64-x86-64 mingw-w64-tools dpkg-dev cmake make)
fi
missing=()
for pkg in "${required[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  is_root || need_root "missing Debian packages: ${missing[*]}" \
    "sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}"
  log "installing: ${missing[*]}"
  # Package lists may be absent or stale on a fresh machine.
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# --- 2. Source package index (deb-src) ----------------------------------------
src_pkgs=(libsdl2 freetype libsdl2-ttf)

# One query serves as both the "is deb-src usable" check and the version
# lookup (each apt-get call costs about a second). The output holds archive
# URIs, so it is only ever kept in a variable.
src_uris() { apt-get source --print-uris -qq "${src_pkgs[@]}" 2>/dev/null; }

deb_src_configured() {
  grep -Eqs '^[[:space:]]*(Types:.*[[:space:]]deb-src([[:space:]]|$)|deb-src[[:space:]])' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
}

# Mirrors the machine's own Debian archive entries as deb-src entries, so no
# archive location is hard-coded here. Only Debian's entries are copied:
# third-party repositories often publish no source indexes, which would make
# 'apt-get update' fail.
enable_deb_src() {
  local d822=/etc/apt/sources.list.d/debian.sources
  local out822=/etc/apt/sources.list.d/dalvo_41-deb-src.sources
  local oneline=/etc/apt/sources.list
  local outlist=/etc/apt/sources.list.d/dalvo_41-deb-src.list
  if [[ -f $d822 ]]; then
    awk '
      function flush() {
        if (n && hasdeb && !disabled) {
          if (printed) print ""
          for (i = 1; i <= n; i++) print buf[i]
          printed = 1
        }
        n = 0; hasdeb = 0; disabled = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ {
        if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) hasdeb = 1
        buf[++n] = "Types: deb-src"; next
      }
      /^Enabled:[[:space:]]*[Nn][Oo]/ { disabled = 1 }
      { buf[++n] = $0 }
      END { flush() }
    ' "$d822" >"$out822.tmp"
    if [[ -s $out822.tmp ]]; then mv "$out822.tmp" "$out822"; log "wrote $out822"; else rm -f "$out822.tmp"; fi
  fi
  if [[ -f $oneline ]]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$oneline" >"$outlist.tmp"
    if [[ -s $outlist.tmp ]]; then mv "$outlist.tmp" "$outlist"; log "wrote $outlist"; else rm -f "$outlist.tmp"; fi
  fi
  [[ -f $out822 || -f $outlist ]] || die "found no Debian apt entries to derive deb-src entries from"
}

if ! uris=$(src_uris); then
  is_root || need_root "apt has no source package index (deb-src) for: ${src_pkgs[*]}" \
    "sudo bash $0   # once, as root: enables deb-src and runs apt-get update"
  if ! deb_src_configured; then
    log "enabling deb-src entries"
    enable_deb_src
  fi
  apt-get update -qq >&2
  uris=$(src_uris) || die "apt-get source still cannot find: ${src_pkgs[*]}"
fi

# --- 3. Cache key and location --------------------------------------------------
# The version apt-get source would fetch, read off the .dsc file name
# ("<pkg>_<version>.dsc"), so the key follows security updates.
src_version() {
  local v
  v=$(awk -v p="$1_" '$2 ~ /\.dsc$/ && index($2, p) == 1 {
        v = substr($2, length(p) + 1); sub(/\.dsc$/, "", v); print v; exit }' <<<"$uris")
  [[ -n $v ]] || die "cannot determine the source version of $1"
  printf '%s' "$v"
}

v_sdl=$(src_version libsdl2)
v_ft=$(src_version freetype)
v_ttf=$(src_version libsdl2-ttf)
if [[ $target == wasm ]]; then
v_em=$(dpkg-query -W -f='${Version}' emscripten)
flags=$(printf '%s\n' "$wasm_cflags" "${sdl_options[@]}" "$sdl_cflags" "${freetype_modules[@]}" \
  "${freetype_options_off[@]}" | sha256sum | cut -c1-10)
key=$(printf 'sdl2-%s_ft-%s_ttf-%s_em-%s_r%s_f%s' "$v_sdl" "$v_ft" "$v_ttf" "$v_em" "$RECIPE" \
  "$flags" | tr -c 'A-Za-z0-9.+_-' '_')
else
  v_gcc=$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix)
  v_crt=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)
  key=$(printf 'sdl2-%s_ft-%s_ttf-%s_gcc-%s_crt-%s_r%s' "$v_sdl" "$v_ft" "$v_ttf" "$v_gcc" \
    "$v_crt" "$RECIPE_MINGW" | tr -c 'A-Za-z0-9.+_-' '_')
fi

if [[ -z ${HOME:-} ]]; then
  HOME=$(getent passwd "$(id -u)" | cut -d: -f6)
fi
if [[ $target == wasm ]]; then
cache_root=${DALVO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dalvo_41-web}
else
  cache_root=${DALVO_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dalvo_41-win}
fi
# Callers use the printed path from other directories.
[[ $cache_root == /* ]] || cache_root=$PWD/$cache_root
keydir=$cache_root/$key
prefix=$keydir/prefix

if [[ -f $prefix/.complete ]]; then
  log "cache hit: $prefix"
  printf '%s\n' "$prefix"
  exit 0
fi

# --- 4. Build ---------------------------------------------------------------------
mkdir -p "$keydir"

# Serialise concurrent runs (e.g. parallel make) on the same key.
exec 9>"$keydir/.lock"
flock 9
if [[ -f $prefix/.complete ]]; then
  log "cache hit after waiting: $prefix"
  printf '%s\n' "$prefix"
  exit 0
fi

if [[ $target == wasm ]]; then
# Debian's node does not search its own module folder by default, and
# emscripten's JS optimiser needs acorn from there.
acorn_pkg=$(dpkg -L node-acorn | grep -m1 '/acorn/package\.json$' || true)
[[ -n $acorn_pkg ]] || die "cannot locate acorn from node-acorn"
node_modules=$(dirname "$(dirname "$acorn_pkg")")
export NODE_PATH=$node_modules${NODE_PATH:+:$NODE_PATH}
# Debian ships emscripten's system libraries prebuilt in a frozen, read-only
# cache; another EM_CACHE would be empty and every link would fail.
unset EM_CACHE EM_FROZEN_CACHE
configure=(emcmake cmake)
else
  configure=(cmake -DCMAKE_TOOLCHAIN_FILE="$here/../tools/mingw-w64-x86_64.cmake")
fi

jobs=$(nproc)
log "cold build of $key with -j$jobs"
if [[ $target == wasm ]]; then log "NODE_PATH=$NODE_PATH"; fi

start=$SECONDS
# A half-finished earlier attempt is discarded rather than trusted.
rm -rf "$keydir/src" "$keydir/build" "$keydir/logs" "$prefix"
mkdir -p "$keydir/src" "$keydir/build" "$keydir/logs" "$prefix"

log "fetching sources: ${src_pkgs[*]}"
(cd "$keydir/src" && apt-get source -qq "${src_pkgs[@]}" >&2) ||
  die "apt-get source failed; if the package lists are stale, run apt-get update as root"

srcdir() {
  local d
  for d in "$keydir/src/$1"-[0-9]*/; do
    [[ -d $d ]] && { printf '%s' "${d%/}"; return; }
  done
  die "no unpacked source for $1 in $keydir/src"
}

if [[ $target == wasm ]]; then
  build_type=(-DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_C_FLAGS_MINSIZEREL="$wasm_cflags -DNDEBUG"
    -DCMAKE_CXX_FLAGS_MINSIZEREL="$wasm_cflags -DNDEBUG")
else
  build_type=(-DCMAKE_BUILD_TYPE=Release)
fi
common=(
  "${build_type[@]}"
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF
  # Let find_package/find_library see our prefix under the toolchain's
  # re-rooting (it restricts searches to the emscripten sysroot otherwise).
  -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DCMAKE_PREFIX_PATH="$prefix"
)

build() {
  local name=$1 src=$2
  shift 2
  local b=$keydir/build/$name l=$keydir/logs/$name t0=$SECONDS
  # Full tool output goes to logs (kept next to the prefix); the terminal
  # only sees it when a step fails.
  log "configuring $name"
  "${configure[@]}" -S "$src" -B "$b" "${common[@]}" "$@" >"$l.configure.log" 2>&1 ||
    { tail -40 "$l.configure.log" >&2; die "configure of $name failed (log: $l.configure.log)"; }
  log "building $name"
  cmake --build "$b" -j"$jobs" >"$l.build.log" 2>&1 ||
    { tail -40 "$l.build.log" >&2; die "build of $name failed (log: $l.build.log)"; }
  cmake --install "$b" >"$l.install.log" 2>&1 ||
    { tail -40 "$l.install.log" >&2; die "install of $name failed (log: $l.install.log)"; }
  log "$name done in $((SECONDS - t0))s"
}

if [[ $target == wasm ]]; then
build sdl2 "$(srcdir libsdl2)" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  "${sdl_options[@]}" -DCMAKE_C_FLAGS="$sdl_cflags"

# FreeType's CMake build compiles every module but registers those its module list names, and
# the linker drops the rest.
ft_src=$(srcdir freetype)
printf 'FT_USE_MODULE( %s )\n' "${freetype_modules[@]}" >"$ft_src/include/freetype/config/ftmodule.h"
for option in "${freetype_options_off[@]}"; do
  sed -i "s|^#define $option\\b.*|/* #undef $option */|" "$ft_src/include/freetype/config/ftoption.h"
  grep -qF "/* #undef $option */" "$ft_src/include/freetype/config/ftoption.h" ||
    die "FreeType has no option $option to turn off"
done
build freetype "$ft_src" \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# SDL2_DIR is pinned because the emscripten sysroot has its own SDL2 config,
# which only redirects to the (unavailable) emscripten port.
build sdl2_ttf "$(srcdir libsdl2-ttf)" \
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2_DIR="$prefix/lib/cmake/SDL2"
else
  # SDL2main gives the GUI executable its WinMain and hands main() UTF-8 arguments.
  build sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  build freetype "$(srcdir freetype)" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  build sdl2_ttf "$(srcdir libsdl2-ttf)" \
    -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
    -DSDL2_DIR="$prefix/lib/cmake/SDL2"
fi

for lib in libSDL2.a libfreetype.a libSDL2_ttf.a; do
  [[ -f $prefix/lib/$lib ]] || die "expected $prefix/lib/$lib after the build"
done

# Only the prefix (and small logs) are worth keeping; sources and build
# trees are large.
rm -rf "$keydir/src" "$keydir/build"
touch "$prefix/.complete"
log "built in $((SECONDS - start))s: $prefix"
printf '%s\n' "$prefix"
