#!/usr/bin/env bash
# Prepares everything the Windows x64 cross build needs:
#  - Debian packages: MinGW-w64 (posix threads), MinGW zlib, wine64, Xvfb, ...
#    (installed only when missing);
#  - static MinGW builds of libpng and libjpeg-turbo, made from Debian's own
#    source packages of the versions installed for the Linux build, and of
#    GoogleTest from the sources that libgtest-dev ships.
# Usage: scripts/windows-deps.sh [DEPS_DIR]   (default: build/windows-deps)
# The libraries go to DEPS_DIR/prefix; a stamp per library skips rebuilding.
set -euo pipefail
shopt -s inherit_errexit
root="$(cd "$(dirname "$0")/.." && pwd)"
deps_dir="$(mkdir -p "${1:-$root/build/windows-deps}" && cd "${1:-$root/build/windows-deps}" && pwd)"
prefix="$deps_dir/prefix"
toolchain="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"
jobs="${DRAVLIN_JOBS:-$(nproc)}"

# --- Debian packages ---------------------------------------------------------
packages=(build-essential cmake dpkg-dev python3 juce-modules-source
          libpng-dev libjpeg-dev zlib1g-dev libgtest-dev
          g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          libz-mingw-w64-dev wine64 xvfb xauth)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

mkdir -p "$prefix/include" "$prefix/lib"
cd "$deps_dir"
mingw_zlib=/usr/x86_64-w64-mingw32/lib/libz.a
mingw_zlib_include=/usr/x86_64-w64-mingw32/include

# --- Debian source packages, fetched through a private apt configuration ----
# The machine's own apt sources name only binary archives. A private source
# list (deb-src lines for the same archives) with private index folders lets
# `apt-get source` fetch without touching the machine's apt state.
apt_dir="$deps_dir/apt"
apt_opts=()
prepare_private_apt() {
  [ ${#apt_opts[@]} -gt 0 ] && return 0
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  python3 - "$apt_dir/sources.list" <<'PY'
import glob, re, sys
codename = ''
for line in open('/etc/os-release'):
    if line.startswith('VERSION_CODENAME='):
        codename = line.split('=', 1)[1].strip().strip('"')
entries = []
def add(uris, suites, comps, signed_by):
    for uri in uris:
        for suite in suites:
            if codename and not suite.startswith(codename):
                continue
            opt = f' [signed-by={signed_by}]' if signed_by else ''
            entries.append(f'deb-src{opt} {uri} {suite} {" ".join(comps)}')
for path in glob.glob('/etc/apt/sources.list.d/*.sources'):
    for stanza in re.split(r'\n\s*\n', open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith('#') or ':' not in line:
                continue
            key, value = line.split(':', 1)
            fields[key.strip().lower()] = value.strip()
        if 'deb' not in fields.get('types', '').split():
            continue
        if fields.get('enabled', 'yes').lower() == 'no':
            continue
        add(fields.get('uris', '').split(), fields.get('suites', '').split(),
            fields.get('components', '').split(), fields.get('signed-by', ''))
for path in ['/etc/apt/sources.list'] + glob.glob('/etc/apt/sources.list.d/*.list'):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r'\s*deb\s+(\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s+(.*)', line)
        if not m:
            continue
        opts = dict(o.split('=', 1) for o in (m.group(2) or '').split() if '=' in o)
        add([m.group(3)], [m.group(4)], m.group(5).split(), opts.get('signed-by', ''))
if not entries:
    sys.exit('no Debian archive found in the apt sources')
open(sys.argv[1], 'w').write('\n'.join(dict.fromkeys(entries)) + '\n')
PY
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
            -o "Dir::Etc::SourceParts=/dev/null"
            -o "Dir::State::Lists=$apt_dir/lists"
            -o "Dir::Cache=$apt_dir/cache"
            -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=")
  apt-get "${apt_opts[@]}" update
}

# Sets source_dir to the unpacked Debian source of the binary package $1.
source_dir=""
fetch_source() {
  local binary="$1" src ver
  src="$(dpkg-query -W -f='${source:Package}' "$binary")"
  ver="$(dpkg-query -W -f='${source:Version}' "$binary")"
  local dir="$deps_dir/src/$src-${ver//:/_}"
  if [ ! -f "$dir/.unpacked" ]; then
    prepare_private_apt
    # The archive keeps only the newest Debian revisions of a stable release:
    # when the installed one has been superseded (or cannot be fetched), take
    # the newest revision of the same upstream version that can be (it
    # differs only by Debian's security patches).
    local upstream="${ver%-*}" v got=""
    local candidates=("$ver")
    for v in $(apt-cache "${apt_opts[@]}" showsrc "$src" 2>/dev/null \
               | sed -n 's/^Version: //p' | sort -u); do
      [ "${v%-*}" = "$upstream" ] && [ "$v" != "$ver" ] && candidates+=("$v")
    done
    local sorted
    sorted="$(printf '%s\n' "${candidates[@]:1}" | sort -r -V)"
    for v in "$ver" $sorted; do
      rm -rf "$dir" && mkdir -p "$dir"
      if (cd "$dir" && apt-get "${apt_opts[@]}" source "$src=$v" >/dev/null 2>&1); then
        got="$v"; break
      fi
    done
    [ -n "$got" ] || { echo "cannot fetch the source of $src $upstream" >&2; exit 1; }
    [ "$got" = "$ver" ] || echo "$src $ver cannot be fetched any more; using $got" >&2
    touch "$dir/.unpacked"
  fi
  local unpacked
  unpacked="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  [ -f "$unpacked/CMakeLists.txt" ] || { echo "no unpacked source in $dir" >&2; exit 1; }
  source_dir="$unpacked"
}

cross_cmake() {  # source dir, build dir, extra args...
  local src="$1" bld="$2"; shift 2
  cmake -S "$src" -B "$bld" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$bld" --parallel "$jobs" >/dev/null
  cmake --install "$bld" >/dev/null
}

# --- libpng --------------------------------------------------------------------
png_version="$(dpkg-query -W -f='${Version}' libpng-dev)"
if [ "$(cat "$prefix/.libpng" 2>/dev/null)" != "$png_version" ]; then
  echo "Building libpng $png_version for Windows x64"
  fetch_source libpng-dev; src="$source_dir"
  rm -rf "$deps_dir/build-libpng"
  cross_cmake "$src" "$deps_dir/build-libpng" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
      -DZLIB_LIBRARY="$mingw_zlib" -DZLIB_INCLUDE_DIR="$mingw_zlib_include"
  echo "$png_version" > "$prefix/.libpng"
fi

# --- libjpeg-turbo -------------------------------------------------------------
jpeg_version="$(dpkg-query -W -f='${Version}' libjpeg-dev)"
if [ "$(cat "$prefix/.libjpeg" 2>/dev/null)" != "$jpeg_version" ]; then
  echo "Building libjpeg-turbo $jpeg_version for Windows x64"
  fetch_source libjpeg-dev; src="$source_dir"
  rm -rf "$deps_dir/build-libjpeg"
  cross_cmake "$src" "$deps_dir/build-libjpeg" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
      -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
      -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" -DCMAKE_INSTALL_BINDIR="$deps_dir/unused/bin" \
      -DCMAKE_INSTALL_DATAROOTDIR="$deps_dir/unused/share" -DCMAKE_INSTALL_DOCDIR="$deps_dir/unused/doc" \
      -DCMAKE_INSTALL_MANDIR="$deps_dir/unused/man"
  # JUCE includes jpeglib.h with JPEG_INTERNALS defined, which needs jpegint.h.
  install -m 644 "$src/jpegint.h" "$prefix/include/"
  # JUCE includes jpeglib.h inside a namespace after <windows.h>, whose
  # rpcndr.h already declared a global `boolean`; C++ must still see the
  # typedef inside that namespace.
  sed -i 's/^#ifndef __RPCNDR_H__\b.*/#if !defined(__RPCNDR_H__) || defined(__cplusplus)/' \
      "$prefix/include/jconfig.h"
  grep -q 'defined(__cplusplus)' "$prefix/include/jconfig.h" \
    || { echo "jconfig.h: boolean guard not found" >&2; exit 1; }
  echo "$jpeg_version" > "$prefix/.libjpeg"
fi

# --- GoogleTest (for the host-level test program) --------------------------------
gtest_version="$(dpkg-query -W -f='${Version}' libgtest-dev)"
if [ "$(cat "$prefix/.gtest" 2>/dev/null)" != "$gtest_version" ]; then
  echo "Building GoogleTest $gtest_version for Windows x64"
  rm -rf "$deps_dir/build-gtest"
  cross_cmake /usr/src/googletest "$deps_dir/build-gtest" \
      -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_force_shared_crt=ON \
      -DCMAKE_INSTALL_LIBDIR=lib
  echo "$gtest_version" > "$prefix/.gtest"
fi
echo "Windows dependencies ready in $prefix"
