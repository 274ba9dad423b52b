# Cross build for Debian's armhf with g++-arm-linux-gnueabihf, run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(triplo arm-linux-gnueabihf)
set(emulador /usr/bin/qemu-arm -L /usr/arm-linux-gnueabihf)
set(arquitetura_debian armhf)  # the name of its packages
include(${CMAKE_CURRENT_LIST_DIR}/cruzado.cmake)
