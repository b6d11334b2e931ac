# doctest comes from Debian's doctest-dev. Its folder is searched outside the
# cross-compilation root as well: the header-only framework serves every target.

find_path(DOCTEST_INCLUDE_DIR doctest.h
    PATHS /usr/include/doctest
    PATH_SUFFIXES doctest
    NO_CMAKE_FIND_ROOT_PATH
    REQUIRED)

add_library(dtmf_doctest_main STATIC "${CMAKE_CURRENT_LIST_DIR}/../tests/support/doctest_main.cpp")
target_include_directories(dtmf_doctest_main PUBLIC "${DOCTEST_INCLUDE_DIR}" "${CMAKE_CURRENT_LIST_DIR}/../tests/support")
target_compile_features(dtmf_doctest_main PUBLIC cxx_std_17)
add_library(dtmf::doctest_main ALIAS dtmf_doctest_main)

# dtmf_add_doctest(NAME SOURCES src... [LIBRARIES lib...] [LABELS label...])
# One test executable, registered with CTest (run under the emulator when cross-compiling).
function(dtmf_add_doctest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dtmf::doctest_main dtmf::warnings ${ARG_LIBRARIES})
    if(CMAKE_CROSSCOMPILING AND WIN32)
        target_link_options(${name} PRIVATE -static)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
