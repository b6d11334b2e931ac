# Install rules: dtmf2 (component "tool") and the engine for C++ users (component "dev"): the
# library, its public headers, a CMake package (find_package(dtmf CONFIG) -> dtmf::engine) and
# a pkg-config file (dtmf.pc). The Debian packages are cut along the same components.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DTMF_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/dtmf")

install(TARGETS dtmf_engine EXPORT dtmfTargets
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
set(DTMF_PC_LIBS "-l$<TARGET_FILE_BASE_NAME:dtmf_engine>")
configure_file("${PROJECT_SOURCE_DIR}/cmake/package/dtmf.pc.in" "${PROJECT_BINARY_DIR}/package/dtmf.pc.in" @ONLY)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/package/dtmf.pc" INPUT "${PROJECT_BINARY_DIR}/package/dtmf.pc.in")
install(FILES "${PROJECT_BINARY_DIR}/package/dtmf.pc" DESTINATION "${DTMF_PC_DIR}" COMPONENT dev)

install(TARGETS dtmf2 RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tool)
