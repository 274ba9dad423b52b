# Cross build for Debian's armhf with g++-arm-linux-gnueabihf, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(triplo arm-linux-gnueabihf)
set(qemu qemu-arm)
set(arquitetura_debian armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cruzado.cmake)
