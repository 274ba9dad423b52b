# Cross build for Debian's s390x with g++-s390x-linux-gnu, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(triplo s390x-linux-gnu)
set(qemu qemu-s390x)
set(arquitetura_debian s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cruzado.cmake)
