# What every cross build shares. The file of each target sets CMAKE_SYSTEM_NAME, `triplo`
# (the GNU triplet of Debian's cross compiler, whose tools are TRIPLET-gcc and so on and
# whose libraries live in /usr/TRIPLET) and `emulador` (what runs its programs here), then
# includes this one.
set(CMAKE_C_COMPILER ${triplo}-gcc)
set(CMAKE_CXX_COMPILER ${triplo}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triplo})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${emulador})
