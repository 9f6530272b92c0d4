# Toolchain: clang 19 for wasm32 with Debian's WASI sysroot (libc and libc++
# under /usr/include/wasm32-wasi and /usr/lib/wasm32-wasi), linked by lld.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(NORVAN_WASM_TARGET wasm32-wasi)

find_program(NORVAN_CLANG NAMES clang-19 clang REQUIRED)
find_program(NORVAN_CLANGXX NAMES clang++-19 clang++ REQUIRED)
set(CMAKE_C_COMPILER ${NORVAN_CLANG})
set(CMAKE_CXX_COMPILER ${NORVAN_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${NORVAN_WASM_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${NORVAN_WASM_TARGET})
set(CMAKE_SYSROOT /usr)
set(CMAKE_EXECUTABLE_SUFFIX ".wasm")

# The compiler check cannot run a wasm executable; a static library suffices.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
