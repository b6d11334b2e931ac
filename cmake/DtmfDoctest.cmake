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

set(DTMF_DOCTEST_CASES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/DtmfDoctestCases.cmake")

# dtmf_add_doctest(NAME SOURCES src... [LIBRARIES lib...] [LABELS label...])
# One test executable. Built natively, each of its test cases is a CTest entry of its own,
# "NAME/case", listed by the program after each link. Cross-compiled, the program is one
# entry NAME, run under the emulator: Wine's start of each case would cost more than the
# cases.
function(dtmf_add_doctest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dtmf::doctest_main dtmf::warnings ${ARG_LIBRARIES})
    if(CMAKE_CROSSCOMPILING AND WIN32)
        target_link_options(${name} PRIVATE -static)
    endif()
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${name} COMMAND ${name})
        if(ARG_LABELS)
            set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
        endif()
        return()
    endif()
    set(cases_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake")
    string(REPLACE ";" "," labels "${ARG_LABELS}")
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=${name}" "-DEXECUTABLE=$<TARGET_FILE:${name}>"
                "-DLABELS=${labels}" "-DWORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                "-DCTEST_FILE=${cases_file}" -P "${DTMF_DOCTEST_CASES_SCRIPT}"
        BYPRODUCTS "${cases_file}"
        VERBATIM)
    # A change to the listing script links the program again, and so lists its cases again.
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${DTMF_DOCTEST_CASES_SCRIPT}")
    # Until the program is built, one entry stands for it and fails, as a missing program did.
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(WRITE "${include_file}"
        "if(EXISTS [==[${cases_file}]==])\n"
        "    include([==[${cases_file}]==])\n"
        "else()\n"
        "    add_test([==[${name}/not built]==] [==[${name}_not_built]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
