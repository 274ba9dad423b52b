# Cross build for Debian's arm64 with g++-aarch64-linux-gnu, run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triplo aarch64-linux-gnu)
set(emulador /usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu)
set(arquitetura_debian arm64)  # the name of its packages
include(${CMAKE_CURRENT_LIST_DIR}/cruzado.cmake)
