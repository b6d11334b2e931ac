# Run after a doctest program is linked (cmake -P): writes CTEST_FILE with one CTest entry
# per test case, named "PROGRAM/case", so that `ctest -R` picks one case.
#   PROGRAM     the program's target name, the entries' prefix
#   EXECUTABLE  the built program
#   LABELS      the entries' labels, separated by commas
#   WORKING_DIR the folder the cases run in
#   CTEST_FILE  the file to write
# The program lists its cases itself, so the entries follow the sources without a new
# configure. Each entry runs its one case (the name matched case-sensitively, commas
# escaped); an entry whose filter runs no case fails instead of passing empty.

execute_process(
    COMMAND "${EXECUTABLE}" --list-test-cases --no-version=true
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} --list-test-cases failed (${result}):\n${listing}")
endif()

# A name with doctest's wildcards could not be picked alone.
if(listing MATCHES "[*?]")
    message(FATAL_ERROR "${EXECUTABLE}: a test case name holds '*' or '?'")
endif()
# CMake's list separator, which names do hold, stands aside while the lines are split.
string(ASCII 1 separator)
string(REPLACE ";" "${separator}" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" LABELS "${LABELS}")

set(script "")
set(count 0)
foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^\\[doctest\\] " OR line MATCHES "^=+$")
        continue()
    endif()
    string(REPLACE "${separator}" ";" line "${line}")
    string(REPLACE "\\" "\\\\" filter "${line}")
    string(REPLACE "," "\\," filter "${filter}")
    set(name "${PROGRAM}/${line}")
    string(APPEND script
        "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--test-case=${filter}]==] --case-sensitive=true)\n"
        "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABELS}]==]\n"
        "    WORKING_DIRECTORY [==[${WORKING_DIR}]==]\n"
        "    FAIL_REGULAR_EXPRESSION [==[test cases: +0 +[|]]==])\n")
    math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "${EXECUTABLE} lists no test cases")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
