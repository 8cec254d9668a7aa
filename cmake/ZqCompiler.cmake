# Warnings, sanitizers and ccache for every target of the project.

find_program(ZQ_CCACHE ccache)
if(ZQ_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZQ_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZQ_CCACHE})
endif()

add_compile_options(-Wall -Wextra)
if(ZQ_WERROR)
  add_compile_options(-Werror)
endif()

if(ZQ_SANITIZE)
  string(REPLACE ";" "," _zq_san "${ZQ_SANITIZE}")
  add_compile_options(-fsanitize=${_zq_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_zq_san})
endif()

# In the shipped (Release) build a shared library's calls to its own exported functions (the
# members of an exported class included) bind inside the library and may be inlined, instead of
# going through the PLT: no library of the project expects a program to replace its functions.
add_compile_options($<$<CONFIG:Release>:-fno-semantic-interposition>)

# Shared libraries must resolve every symbol at link time, so that a missing dependency shows
# at build time and not when a program first loads the library. Sanitizer runtimes are
# supplied by the executable, which --no-undefined cannot see.
if(NOT ZQ_SANITIZE)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:--no-undefined>)
endif()

# Clang checks the lock annotations (platform/ThreadSafety.h) of the platform layer, the board
# library and the camera driver; any finding fails the build. Other compilers ignore them.
if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
  set(_zq_annotated "$<IN_LIST:$<TARGET_PROPERTY:NAME>,zqplatform$<SEMICOLON>Fennick$<SEMICOLON>Veltrane>")
  add_compile_options("$<${_zq_annotated}:-Wthread-safety>" "$<${_zq_annotated}:-Werror=thread-safety>")
endif()
