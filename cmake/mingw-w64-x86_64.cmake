# Cross-compiles gradebook for 64-bit Windows with MinGW-w64 (Debian package
# g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(gradebook_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${gradebook_mingw_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${gradebook_mingw_prefix}-g++)
set(CMAKE_RC_COMPILER ${gradebook_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${gradebook_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
