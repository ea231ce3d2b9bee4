#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, with the dependency
# cache's DLLs on its path: ctest's emulator for the Windows build, and the
# way scripts/windows/test.sh starts the programs.
#
#   wine-run.sh DEPS_PREFIX PROGRAM [ARGUMENTS...]
#
# Uses the prefix in WINEPREFIX. Every run is bounded (CONFIGTOOL_WINE_TIMEOUT
# seconds, default 900): a Wine program that hangs must not hang the build.
set -u
deps="$1"
shift
export WINEPATH="Z:${deps//\//\\}\\bin${WINEPATH:+;$WINEPATH}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer boxes in a fresh prefix, no debugger that waits
# for minutes after a crash, and no menu entries on this desktop for the
# installer's shortcuts.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=d;winedbg.exe,winemenubuilder.exe=d}"
exec timeout -k 10 "${CONFIGTOOL_WINE_TIMEOUT:-900}" wine "$@"
