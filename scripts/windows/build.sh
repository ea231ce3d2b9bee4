#!/usr/bin/env bash
# Cross-builds configtool for 64-bit Windows against the libraries of
# scripts/windows/deps.sh: configtool.exe, configtool-cli.exe and the tests
# (in build-win64), then the zip configtool-<version>-win64.zip (the
# programs, the DLLs and Qt plugins they need, the user guide and the
# licences) and the installer configtool-<version>-setup.exe (NSIS).
set -euo pipefail
source "$(dirname "$0")/common.sh"

need_packages cmake ninja-build ccache nsis librsvg2-bin imagemagick binutils-mingw-w64-x86-64 \
  g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools pkg-config
if [ ! -f "$deps_prefix/.built/complete" ]; then
  echo "build.sh: no Windows dependency cache in $deps_prefix; scripts/windows/deps.sh builds it" >&2
  exit 1
fi

build="$repo_dir/build-win64"
started=$SECONDS
# CMake keeps the package folders it found in its cache: a build folder made
# against another dependency cache (an older recipe) would go on using that
# one, so it starts afresh.
qt_found="$(sed -n 's/^Qt6_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
if [ -n "$qt_found" ] && [[ "$qt_found" != "$deps_prefix"/* ]]; then
  rm -rf "$build"
fi
export CONFIGTOOL_WIN64_DEPS="$deps_prefix"
cmake -S "$repo_dir" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCONFIGTOOL_WIN64_DEPS="$deps_prefix" -DCMAKE_PREFIX_PATH="$deps_prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  "${qt_host_args[@]}" \
  -DCMAKE_INSTALL_BINDIR=. \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$windows_dir/wine-run.sh;$deps_prefix" >/dev/null
run_low cmake --build "$build" -j"$jobs"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
name="configtool-$version-win64"
stage="$build/$name"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" >/dev/null

# The Qt plugins the programs load: the window system, the native style and
# Windows' own TLS.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll; do
  mkdir -p "$stage/$(dirname "$plugin")"
  cp "$deps_prefix/plugins/$plugin" "$stage/$plugin"
done

# Every DLL of the cache that the programs and plugins import, and the DLLs
# those import in turn; the system's own DLLs are Windows'.
declare -A available=()
for dll in "$deps_prefix"/bin/*.dll; do
  available["$(basename "${dll,,}")"]="$dll"
done
queue=("$stage"/*.exe "$stage"/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while read -r import; do
    key="${import,,}"
    source="${available[$key]:-}"
    [ -n "$source" ] && [ ! -e "$stage/$(basename "$source")" ] || continue
    cp "$source" "$stage/"
    queue+=("$stage/$(basename "$source")")
  done < <("$mingw_triple-objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# The licences of everything the package carries.
mkdir -p "$stage/doc/third-party"
cp "$deps_prefix"/licenses/* "$stage/doc/third-party/"
cp "$deps_prefix/SOURCES.txt" "$stage/doc/third-party/SOURCES.txt"
licence="$build/licence.txt"
{
  cat "$repo_dir/LICENSE"
  echo
  echo "configtool for Windows also carries these libraries, each under its own"
  echo "licence, whose full text is in the doc\\third-party folder: Qt (LGPL 3),"
  echo "hidapi, zlib, zint, libcurl, libpq (PostgreSQL), OpenSSL, and the GNU C++"
  echo "run-time of MinGW-w64. They were built from these Debian source packages:"
  echo
  cat "$deps_prefix/SOURCES.txt"
} > "$licence"
cp "$licence" "$stage/LICENCE.txt"
cp "$repo_dir/packaging/windows/configtool-prompt.cmd" "$stage/"

# The zip: one folder named after the release.
zip="$build/$name.zip"
rm -f "$zip"
(cd "$build" && cmake -E tar cf "$zip" --format=zip "$name")

# The installer, with an uninstaller that removes exactly what it installed.
{
  (cd "$stage" && find . -type f | sort) | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
} > "$build/uninstall-files.nsh"
setup="$build/configtool-$version-setup.exe"
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DSTAGE=$stage" "-DOUTFILE=$setup" "-DICON=$build/configtool.ico" \
  "-DLICENCE=$licence" "-DUNINSTALL_FILES=$build/uninstall-files.nsh" \
  "$repo_dir/packaging/windows/configtool.nsi"

echo "Windows build done in $((SECONDS - started)) s:"
echo "  $zip"
echo "  $setup"
