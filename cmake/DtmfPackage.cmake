# Debian packages, cut by CPack along the install components:
#   dtmf2        the tool, its manual page and bash completion   (component tool)
#   libdtmf-dev  the engine's headers, library, CMake and pkg-config files   (component dev)
#   python3-dtmf the Python module dtmf and its batch decoding on Dask   (component python,
#                when the module is built)
# scripts/package_deb.sh configures a build for this (prefix /usr, SOURCE_DATE_EPOCH set) and
# runs cpack; the packages are then the same bytes for the same commit.
set(DTMF_PACKAGE_MAINTAINER "TolvanDTMFRecognizer2 developers <dtmf2@tolvan.invalid>" CACHE STRING "Maintainer field of the Debian packages")

# Every package carries its copyright and changelog in /usr/share/doc/<package>, compressed
# without a time stamp; the changelog is dated from SOURCE_DATE_EPOCH when it is set.
# The copyright file states the licence in LICENSE in the machine-readable form.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _license)
if(NOT _license MATCHES "Copyright \\(c\\) ([^\n]*)\n(.*)$")
    message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(DTMF_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" _license)
string(REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REPLACE "\n" "\n " DTMF_LICENSE_TEXT " ${_license}")
string(TIMESTAMP DTMF_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP DTMF_RELEASE_YEAR "%Y" UTC)
set(_packages dtmf2:tool libdtmf-dev:dev)
set(CPACK_COMPONENTS_ALL tool dev)
if(TARGET dtmf_python)
    list(APPEND _packages python3-dtmf:python)
    list(APPEND CPACK_COMPONENTS_ALL python)
endif()
foreach(_package IN LISTS _packages)
    string(REPLACE ":" ";" _pair "${_package}")
    list(GET _pair 0 DTMF_DEB_PACKAGE)
    list(GET _pair 1 _component)
    set(_doc "${PROJECT_BINARY_DIR}/package/doc/${DTMF_DEB_PACKAGE}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/package/copyright.in" "${_doc}/copyright" @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/package/changelog.in" "${_doc}/changelog" @ONLY)
    execute_process(COMMAND gzip -9nf "${_doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
    install(FILES "${_doc}/copyright" "${_doc}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${DTMF_DEB_PACKAGE}" COMPONENT ${_component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dtmf2)
set(CPACK_PACKAGE_VENDOR Tolvan)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DTMF_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME dtmf2)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "DTMF (touch-tone) key decoder, redactor and tone generator
dtmf2 prints the keys (0-9, *, #, A-D) held in audio files of any common
format and rate, or in raw audio from standard input as they end, with their
start and end times as text, CSV or JSON. dtmf2 redact cuts every key press
out of recordings or a live stream (silence, comfort noise or a marker tone in
its place), so that numbers typed on a keypad are not stored with a call. It
also writes keys as tones, with level, twist, frequency offset and noise, for
testing.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libdtmf-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libstdc++-12-dev | libstdc++-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "DTMF (touch-tone) recognition engine for C++17 (development files)
A platform-neutral DTMF recogniser: push blocks of 16-bit samples at any rate
and receive each key press when it ends, with where it lay in the stream.
This package holds the static library, its headers, a CMake package
(find_package(dtmf CONFIG), target dtmf::engine) and a pkg-config file (dtmf).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-dtmf)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${DTMF_PYTHON_DEB_DEPENDS}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-distributed)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "DTMF (touch-tone) key detection for Python and NumPy
The module dtmf decodes the keys (0-9, *, #, A-D) of audio files of any common
format exactly as dtmf2 decode does, detects them in NumPy blocks of 16-bit
samples as they arrive, and synthesises keys as tones. python3 -m dtmf.batch
decodes whole archives on a Dask cluster, one task per file, resumably.")

include(CPack)
