#!/usr/bin/env bash
# Builds the Windows (64-bit, MinGW-w64) libraries configtool links against,
# each from Debian's own source package, into a cache folder outside the
# checkout: Qt (qtbase), hidapi's Windows backend, zlib, zint, libcurl with
# Schannel, RapidJSON's headers, and libpq with OpenSSL.
#
# The sources come through `apt-get source` with a private deb-src list made
# from the system's own Debian entries; the system's apt configuration is not
# touched. Nothing prebuilt is downloaded.
#
# The cache (default ~/.cache/configtool/win64-<recipe hash>, or
# CONFIGTOOL_WIN64_DEPS) is reused while this script and the toolchain file
# are unchanged; each library is built once, so a run that stopped resumes.
# Prints the cache folder on its last line.
#
#   deps.sh           builds what is missing
#   deps.sh --check   only says, by its exit status, whether the cache is complete
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "${1:-}" = --check ]; then
  [ -f "$deps_prefix/.built/complete" ]
  exit
fi

# Debian's Qt 6.4.2 provides the host tools; its source package is the one
# built here, so both sides are the same release.
qt_version=6.4.2

need_packages gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  cmake ninja-build make perl pkg-config dpkg-dev xz-utils ca-certificates \
  qt6-base-dev qt6-base-dev-tools

host_qt="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
case "$host_qt" in
  "$qt_version"+*) ;;
  *) echo "deps.sh: Debian's Qt host tools are $host_qt, not $qt_version" >&2; exit 1 ;;
esac

stamps="$deps_prefix/.built"
if [ -f "$stamps/complete" ]; then
  echo "Windows dependencies are up to date in:"
  echo "$deps_prefix"
  exit 0
fi

work="$cache_root/src/win64-$recipe_hash"
logs="$work/logs"
mkdir -p "$deps_prefix" "$stamps" "$work" "$logs"
export CONFIGTOOL_WIN64_DEPS="$deps_prefix"

cc="$mingw_triple-gcc-posix"
cxx="$mingw_triple-g++-posix"
cmake_cross=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain_file"
  -DCONFIGTOOL_WIN64_DEPS="$deps_prefix"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$deps_prefix"
  -DCMAKE_INSTALL_LIBDIR=lib
  -DBUILD_SHARED_LIBS=ON
)

# --- Debian source packages -------------------------------------------------

apt_dir="$work/apt"
apt_opts=(
  -o Dir::Etc::SourceList="$apt_dir/sources.list"
  -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o APT::Sandbox::User="$(id -un)"
)

# The deb-src twins of the system's enabled Debian entries for this release
# (one-line and deb822 forms), so the sources match the installed system.
write_source_list() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || { echo "deps.sh: no release code name in /etc/os-release" >&2; return 1; }
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache"
  : > "$apt_dir/sources.list"
  local files=() f
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  local out="$apt_dir/sources.list.d/debian-src.sources"
  : > "$out"
  for f in "${files[@]}"; do
    case "$f" in
      *.sources)
        awk -v rel="$codename" '
          function flush() {
            if (n && isdeb && enabled && suites ~ ("(^| )" rel "([- ]|$)")) {
              for (i = 1; i <= n; i++) print lines[i]
              print ""
            }
            n = 0; isdeb = 0; enabled = 1; suites = ""
          }
          BEGIN { n = 0; isdeb = 0; enabled = 1 }
          /^[[:space:]]*$/ { flush(); next }
          /^#/ { next }
          /^Types:/ { if ($0 ~ /[: ]deb( |$)/) isdeb = 1; lines[++n] = "Types: deb-src"; next }
          /^Enabled:/ { if (tolower($2) == "no") enabled = 0 }
          /^Suites:/ { suites = substr($0, 8) }
          { lines[++n] = $0 }
          END { flush() }
        ' "$f" >> "$out"
        ;;
      *)
        awk -v rel="$codename" '
          $1 == "deb" {
            s = 2; if ($2 ~ /^\[/) { while ($s !~ /\]$/) s++; s++ }
            if ($(s + 1) ~ ("^" rel "(-|$)")) { $1 = "deb-src"; print }
          }
        ' "$f" >> "$apt_dir/sources.list"
        ;;
    esac
  done
  if [ ! -s "$out" ] && [ ! -s "$apt_dir/sources.list" ]; then
    echo "deps.sh: no Debian $codename entry in the apt sources to derive a deb-src list from" >&2
    return 1
  fi
}

# Sorts Debian version strings (one a line) newest first.
newest_first() {
  local sorted=() v i
  while read -r v; do
    i=${#sorted[@]}
    while [ "$i" -gt 0 ] && dpkg --compare-versions "$v" gt "${sorted[i-1]}"; do
      sorted[i]="${sorted[i-1]}"; i=$((i - 1))
    done
    sorted[i]="$v"
  done
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

apt_ready=0
# Unpacks Debian's source package $1 (with Debian's patches applied) under
# $work/src and prints the folder.
fetch_source() {
  local pkg="$1" dir="$work/src/$1"
  if [ ! -f "$dir/.unpacked" ]; then
    if [ "$apt_ready" -eq 0 ]; then
      write_source_list
      apt-get "${apt_opts[@]}" -qq update >&2
      apt_ready=1
    fi
    # Newest first; a mirror may list a version (a security update, say)
    # whose files it does not serve yet, and then the next one is taken.
    local versions=() v got=""
    mapfile -t versions < <(apt-cache "${apt_opts[@]}" showsrc --only-source "$pkg" |
      awk '/^Version:/ { print $2 }' | sort -u | newest_first)
    for v in "${versions[@]}"; do
      rm -rf "$dir"; mkdir -p "$dir"
      if (cd "$dir" && apt-get "${apt_opts[@]}" -qq source --only-source "$pkg=$v" >&2); then
        got="$v"; break
      fi
      echo "deps.sh: $pkg $v could not be fetched; trying an older version" >&2
    done
    [ -n "$got" ] || { echo "deps.sh: no source of $pkg could be fetched" >&2; return 1; }
    local tree
    tree="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1)"
    [ -n "$tree" ] || { echo "deps.sh: apt-get source $pkg unpacked nothing" >&2; return 1; }
    basename "$tree" > "$dir/.tree"
    # The version, for the record of what the cache was built from.
    (cd "$dir" && ls ./*.dsc) | sed 's|^\./||; s|\.dsc$||' > "$dir/.version"
    touch "$dir/.unpacked"
  fi
  echo "$dir/$(cat "$dir/.tree")"
}

# Runs step $1 (a function) once: its output goes to a log, which is shown
# when it fails.
step() {
  local name="$1"
  [ -f "$stamps/$name" ] && return 0
  local started=$SECONDS
  echo "== $name"
  # A subshell of its own, so that the first failing command ends the step
  # (an `if` or `||` around it would switch that off).
  local rc
  set +e
  ( set -e; "build_$name" ) > "$logs/$name.log" 2>&1
  rc=$?
  set -e
  if [ "$rc" -ne 0 ]; then
    echo "deps.sh: building $name failed; the end of $logs/$name.log:" >&2
    tail -n 40 "$logs/$name.log" >&2
    exit 1
  fi
  touch "$stamps/$name"
  echo "   $name built in $((SECONDS - started)) s"
}

# --- The libraries ----------------------------------------------------------

# Configures, builds and installs the CMake project in $2 for Windows, in
# a build folder named after $1; further arguments go to its configuration.
cmake_project() {
  local name="$1" src="$2"
  shift 2
  rm -rf "$work/build-$name"
  run_low cmake -S "$src" -B "$work/build-$name" "${cmake_cross[@]}" "$@"
  run_low cmake --build "$work/build-$name" -j"$jobs"
  cmake --install "$work/build-$name"
}

build_zlib() {
  local src
  src="$(fetch_source zlib)"
  # Debian's repack drops zlib's win32 folder, whose version resource the
  # MinGW build compiles into the DLL; a plain one stands in.
  mkdir -p "$src/win32"
  [ -f "$src/win32/zlib1.rc" ] || cat > "$src/win32/zlib1.rc" <<'RC'
#include <winver.h>
#include "zlib.h"
VS_VERSION_INFO VERSIONINFO
  FILEVERSION ZLIB_VER_MAJOR,ZLIB_VER_MINOR,ZLIB_VER_REVISION,0
  PRODUCTVERSION ZLIB_VER_MAJOR,ZLIB_VER_MINOR,ZLIB_VER_REVISION,0
  FILEOS VOS__WINDOWS32
  FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library"
      VALUE "FileVersion", ZLIB_VERSION
      VALUE "InternalName", "zlib1.dll"
      VALUE "ProductName", "zlib"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
RC
  cmake_project zlib "$src"
}

build_hidapi() {
  local src
  src="$(fetch_source hidapi)"
  cmake_project hidapi "$src" -DHIDAPI_BUILD_HIDTEST=OFF
}

build_zint() {
  local src
  src="$(fetch_source zint)"
  # The library alone: no PNG output (labels are drawn as vectors), no
  # front-end, no Qt widget.
  cmake_project zint "$src" -DZINT_USE_PNG=OFF -DZINT_USE_QT=OFF -DZINT_FRONTEND=OFF -DZINT_STATIC=OFF \
    -DZINT_SHARED=ON
}

build_rapidjson() {
  local src
  src="$(fetch_source rapidjson)"
  mkdir -p "$deps_prefix/include"
  rm -rf "$deps_prefix/include/rapidjson"
  cp -r "$src/include/rapidjson" "$deps_prefix/include/"
}

build_qt() {
  local src
  src="$(fetch_source qt6-base)"
  # The +dfsg tarball still carries the third-party libraries Qt bundles, so
  # those are used; the repack removed wintab.h, hence no tablet events; with
  # Direct2D off, PrintSupport does not link against the DirectWrite font
  # engine, so Direct2D stays on without its 1.1 interfaces. TLS is
  # Windows' own (Schannel). The widgets need no OpenGL; Qt 6.4 leaves its
  # dynamic OpenGL loader on when OpenGL is off, and the Windows platform
  # plugin does not compile that way, so both go.
  cmake_project qt "$src" "${qt_host_args[@]}" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_textmarkdownreader=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF \
    -DFEATURE_schannel=ON -DFEATURE_openssl=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF
}

build_openssl() {
  local src
  src="$(fetch_source openssl)"
  rm -rf "$work/build-openssl"; mkdir -p "$work/build-openssl"
  # libpq's TLS; built outside the source tree so a rerun starts clean.
  (cd "$work/build-openssl" &&
    CC="$cc" AR="$mingw_triple-ar" RANLIB="$mingw_triple-ranlib" RC="$mingw_triple-windres" \
      run_low perl "$src/Configure" mingw64 shared no-tests \
        --prefix="$deps_prefix" --libdir=lib --openssldir="$deps_prefix/ssl" &&
    run_low make -j"$jobs" build_libs &&
    make install_dev install_runtime_libs)
}

build_libpq() {
  local src
  src="$(fetch_source postgresql-15)"
  rm -rf "$work/build-libpq"; mkdir -p "$work/build-libpq"
  # Only the client library and its headers; the server is not built.
  (cd "$work/build-libpq" &&
    run_low "$src/configure" --host="$mingw_triple" --prefix="$deps_prefix" \
      --with-ssl=openssl --without-readline --without-zlib --without-icu --without-gssapi \
      CC="$cc" CPPFLAGS="-I$deps_prefix/include" LDFLAGS="-L$deps_prefix/lib" &&
    run_low make -C src/interfaces/libpq -j"$jobs" &&
    make -C src/include install &&
    make -C src/interfaces/libpq install)
}

build_curl() {
  local src
  src="$(fetch_source curl)"
  # HTTPS through Windows' own TLS and certificate store; only what the
  # ICCID lookup needs.
  cmake_project curl "$src" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON \
    -DCURL_DISABLE_LDAP=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF
}

# The C and C++ run-time of the POSIX-threads MinGW compiler, which every
# program and DLL built with it needs beside it, and the stack protector's.
build_runtime() {
  mkdir -p "$deps_prefix/bin"
  local dll path
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libssp-0.dll; do
    path="$("$cxx" -print-file-name="$dll")"
    [ -f "$path" ] || path="/usr/$mingw_triple/lib/$dll"
    cp "$path" "$deps_prefix/bin/"
  done
}

# Each library's licence as Debian records it, for the packages to carry.
build_licences() {
  mkdir -p "$deps_prefix/licenses"
  local pkg src
  for pkg in zlib hidapi zint rapidjson qt6-base openssl postgresql-15 curl; do
    src="$(fetch_source "$pkg")"
    cp "$src/debian/copyright" "$deps_prefix/licenses/$pkg.txt"
  done
  # The MinGW-w64 run-time DLLs: GCC's run-time library exception and
  # winpthreads' licence, as Debian ships them with the compiler.
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$deps_prefix/licenses/gcc-mingw-w64.txt"
  cp /usr/share/doc/mingw-w64-common/copyright "$deps_prefix/licenses/mingw-w64.txt"
}

started=$SECONDS
for s in runtime zlib hidapi zint rapidjson qt openssl libpq curl licences; do
  step "$s"
done
cat "$work"/src/*/.version > "$deps_prefix/SOURCES.txt"
touch "$stamps/complete"
# The sources and build trees are scratch once everything is installed.
[ -n "${CONFIGTOOL_KEEP_WORK:-}" ] || rm -rf "$work"
echo "Windows dependencies built in $((SECONDS - started)) s into:"
echo "$deps_prefix"
