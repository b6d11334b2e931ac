# Installs the package dtmf for the component python, run by cmake --install and by cpack, so
# that the site directory is the one of the prefix this install uses (cmake --install --prefix
# names it after the build). Set by the install rule in python/CMakeLists.txt:
#   DTMF_PYTHON          the interpreter the module is built for
#   DTMF_PYTHON_SITE     the site directory relative to the prefix; empty: ask the interpreter
#   DTMF_PYTHON_PACKAGE  the package as assembled in the build tree
#   DTMF_PYTHON_MODULE   the extension module in it
#   DTMF_STRIP           the strip program, for installs that strip

set(_site "${DTMF_PYTHON_SITE}")
if(NOT _site)
    execute_process(COMMAND "${DTMF_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/site_dir.py" "${CMAKE_INSTALL_PREFIX}"
        OUTPUT_VARIABLE _site OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(_site MATCHES "^([^\n]*)\nnot read$")
        set(_site "${CMAKE_MATCH_1}")
        message(STATUS "${DTMF_PYTHON} does not read ${CMAKE_INSTALL_PREFIX}/${_site}: "
            "the module dtmf imports from there with PYTHONPATH set to it")
    endif()
endif()
set(_destination "${CMAKE_INSTALL_PREFIX}/${_site}")

file(INSTALL DESTINATION "${_destination}" TYPE DIRECTORY FILES "${DTMF_PYTHON_PACKAGE}"
    FILES_MATCHING PATTERN "*.py" PATTERN "*.pyi" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
file(INSTALL DESTINATION "${_destination}/dtmf" TYPE MODULE FILES "${DTMF_PYTHON_MODULE}")
get_filename_component(_module "${DTMF_PYTHON_MODULE}" NAME)
if(CMAKE_INSTALL_DO_STRIP AND DTMF_STRIP)
    execute_process(COMMAND "${DTMF_STRIP}" "$ENV{DESTDIR}${_destination}/dtmf/${_module}" COMMAND_ERROR_IS_FATAL ANY)
endif()
