# Warnings, sanitizers and the floating-point rules every target follows.

add_library(dtmf_warnings INTERFACE)
add_library(dtmf::warnings ALIAS dtmf_warnings)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(dtmf_warnings INTERFACE -Wall -Wextra)
elseif(MSVC)
    target_compile_options(dtmf_warnings INTERFACE /W4)
endif()
# The presets, and so CI, turn warnings into errors; a plain configure, as the Debian package
# and a user building from source run it, does not fail on a newer compiler's new warning.
option(DTMF_WERROR "Treat the warnings of dtmf::warnings as errors" OFF)
if(DTMF_WERROR)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(dtmf_warnings INTERFACE -Werror)
    elseif(MSVC)
        target_compile_options(dtmf_warnings INTERFACE /WX)
    endif()
endif()

# The engine's results must not depend on the compiler's freedom to fuse or widen:
# no contraction into fused multiply-add, and SSE2 rather than x87 on 32-bit x86.
add_library(dtmf_float_rules INTERFACE)
add_library(dtmf::float_rules ALIAS dtmf_float_rules)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(dtmf_float_rules INTERFACE -ffp-contract=off)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
        target_compile_options(dtmf_float_rules INTERFACE -msse2 -mfpmath=sse)
    endif()
    # Windows aligns the stack to 16 bytes only, and GCC cannot realign it there for the
    # 32-byte registers of the AVX2 paths: the assembler then writes every vector move
    # as an unaligned one, which costs nothing on processors that have AVX2.
    if(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(dtmf_float_rules INTERFACE -Wa,-muse-unaligned-vector-move)
    endif()
elseif(MSVC)
    target_compile_options(dtmf_float_rules INTERFACE /fp:precise)
endif()

option(DTMF_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(DTMF_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
