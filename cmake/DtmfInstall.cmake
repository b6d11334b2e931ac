# Install rules: dtmf2 (component "tool") and the engine and key detector for C++ users
# (component "dev"): the libraries, their public headers, a CMake package
# (find_package(dtmf CONFIG) -> dtmf::engine, dtmf::detector) and a pkg-config file (dtmf.pc). The Debian packages are cut along the same components.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DTMF_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/dtmf")

install(TARGETS dtmf_engine dtmf_detector EXPORT dtmfTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT dev
    FILE_SET HEADERS DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT dev)
install(EXPORT dtmfTargets NAMESPACE dtmf:: DESTINATION "${DTMF_CMAKE_PACKAGE_DIR}" COMPONENT dev)

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/package/dtmfConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/package/dtmfConfig.cmake"
    INSTALL_DESTINATION "${DTMF_CMAKE_PACKAGE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/dtmfConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/dtmfConfig.cmake" "${PROJECT_BINARY_DIR}/package/dtmfConfigVersion.cmake"
    DESTINATION "${DTMF_CMAKE_PACKAGE_DIR}" COMPONENT dev)

# The pkg-config file finds the prefix from its own folder, so that a tree installed with
# cmake --install --prefix anywhere works as well as the package's /usr.
set(DTMF_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    message(FATAL_ERROR "dtmf.pc needs CMAKE_INSTALL_LIBDIR relative to the prefix")
endif()
file(RELATIVE_PATH DTMF_PC_PREFIX_FROM_PCDIR "/prefix/${DTMF_PC_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" DTMF_PC_PREFIX_FROM_PCDIR "${DTMF_PC_PREFIX_FROM_PCDIR}")
# The detector before the engine it uses, as static libraries need, then the threads the
# engine may start.
set(DTMF_PC_LIBS "-l$<TARGET_FILE_BASE_NAME:dtmf_detector> -l$<TARGET_FILE_BASE_NAME:dtmf_engine> -pthread")
configure_file("${PROJECT_SOURCE_DIR}/cmake/package/dtmf.pc.in" "${PROJECT_BINARY_DIR}/package/dtmf.pc.in" @ONLY)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/package/dtmf.pc" INPUT "${PROJECT_BINARY_DIR}/package/dtmf.pc.in")
install(FILES "${PROJECT_BINARY_DIR}/package/dtmf.pc" DESTINATION "${DTMF_PC_DIR}" COMPONENT dev)

install(TARGETS dtmf2 RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tool)

# The manual page is made from the tool's own --help and --version, so that it says what the
# tool says. help2man dates it from SOURCE_DATE_EPOCH when that is set.
find_program(DTMF_HELP2MAN help2man)
if(DTMF_HELP2MAN)
    set(_man "${PROJECT_BINARY_DIR}/package/dtmf2.1")
    add_custom_command(OUTPUT "${_man}.gz"
        COMMAND "${DTMF_HELP2MAN}" --no-info --section=1
            "--name=decode, redact and generate DTMF (touch-tone) keys" "--output=${_man}" "$<TARGET_FILE:dtmf2>"
        COMMAND gzip -9nf "${_man}"
        DEPENDS dtmf2
        COMMENT "Making the manual page of dtmf2"
        VERBATIM)
    add_custom_target(dtmf2_man ALL DEPENDS "${_man}.gz")
    install(FILES "${_man}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tool)
else()
    message(STATUS "help2man not found: dtmf2's manual page is not made (scripts/setup.sh native installs it)")
endif()
install(FILES "${PROJECT_SOURCE_DIR}/cli/completion/dtmf2.bash" RENAME dtmf2
    DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" COMPONENT tool)
