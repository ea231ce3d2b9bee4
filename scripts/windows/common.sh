# Sourced by the Windows scripts: where the dependency cache lives and the
# MinGW-w64 names. The cache folder carries a hash of the recipe (the
# dependency script and the toolchain file), so a changed recipe builds a new
# cache beside the old one instead of mixing the two.
windows_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo_dir="$(cd "$windows_dir/../.." && pwd)"
toolchain_file="$windows_dir/win64-toolchain.cmake"
mingw_triple=x86_64-w64-mingw32

recipe_hash="$(cat "$windows_dir/deps.sh" "$toolchain_file" | sha256sum | cut -c1-12)"
cache_root="${CONFIGTOOL_CACHE:-$HOME/.cache/configtool}"
deps_prefix="${CONFIGTOOL_WIN64_DEPS:-$cache_root/win64-$recipe_hash}"

# Qt's host tools (moc, rcc, uic) come from Debian's own Qt; Debian keeps
# their CMake files under the multiarch folder.
qt_host_args=(
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake"
)

jobs="${JOBS:-$(nproc)}"

# Long builds share the machine: run them at a lower priority.
run_low() { nice -n 10 "$@"; }

source "$repo_dir/scripts/packages.sh"
