# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers. The
# POSIX-threads variant is the one whose C++ library has std::thread and
# std::mutex, which Qt needs.
#
# The libraries built by scripts/windows/deps.sh are found through
# CONFIGTOOL_WIN64_DEPS (a cache variable or the environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 10.0)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT CONFIGTOOL_WIN64_DEPS AND DEFINED ENV{CONFIGTOOL_WIN64_DEPS})
  set(CONFIGTOOL_WIN64_DEPS "$ENV{CONFIGTOOL_WIN64_DEPS}")
endif()
# try_compile projects read this file again; hand the folder on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CONFIGTOOL_WIN64_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(CONFIGTOOL_WIN64_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${CONFIGTOOL_WIN64_DEPS}")
  # pkg-config reads the Windows libraries' files, never the system's.
  set(ENV{PKG_CONFIG_LIBDIR} "${CONFIGTOOL_WIN64_DEPS}/lib/pkgconfig:${CONFIGTOOL_WIN64_DEPS}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# Programs run on this machine; headers, libraries and packages come only
# from the Windows folders, never from the Linux system.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
