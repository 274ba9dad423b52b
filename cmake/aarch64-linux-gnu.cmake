# Cross build for Debian's arm64 with g++-aarch64-linux-gnu, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triplo aarch64-linux-gnu)
set(qemu qemu-aarch64)
set(arquitetura_debian arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cruzado.cmake)
