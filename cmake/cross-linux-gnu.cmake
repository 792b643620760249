# Cross build for Linux on another processor with Debian's cross compiler for it:
# -DLG_CROSS_PROCESSOR=aarch64 (64-bit ARM) or s390x (big-endian). The programs run under
# qemu-PROCESSOR -L /usr/PROCESSOR-linux-gnu (see `make check-arm64` and `make check-s390x`).
if(NOT LG_CROSS_PROCESSOR)
  message(FATAL_ERROR "set LG_CROSS_PROCESSOR (aarch64, s390x)")
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LG_CROSS_PROCESSOR)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LG_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${LG_CROSS_PROCESSOR}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${LG_CROSS_PROCESSOR}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${LG_CROSS_PROCESSOR}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
