# Cross build for Debian's s390x with g++-s390x-linux-gnu, run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(triplo s390x-linux-gnu)
set(emulador /usr/bin/qemu-s390x -L /usr/s390x-linux-gnu)
set(arquitetura_debian s390x)  # the name of its packages
include(${CMAKE_CURRENT_LIST_DIR}/cruzado.cmake)
