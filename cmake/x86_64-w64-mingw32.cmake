# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64),
# run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplo x86_64-w64-mingw32)
set(emulador /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/cruzado.cmake)

set(CMAKE_RC_COMPILER ${triplo}-windres)

# One self-contained trocaletra.exe: the C and C++ runtimes linked in, no DLL to ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
