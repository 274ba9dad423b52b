# What every cross build for another Debian architecture shares. The file of each target
# sets `triplo` (the GNU triplet of Debian's cross compiler, package g++-TRIPLET), `qemu`
# (the qemu-user program that runs its code) and `arquitetura_debian` (the name of its
# packages), then includes this one.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${triplo}-gcc)
set(CMAKE_CXX_COMPILER ${triplo}-g++)

# Debian's cross libraries live in /usr/TRIPLET.
set(CMAKE_FIND_ROOT_PATH /usr/${triplo})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${qemu} -L /usr/${triplo})
