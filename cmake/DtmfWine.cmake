# Windows programs built here run under Wine, in a prefix private to the build tree.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(DTMF_WINEARCH win64)
else()
    set(DTMF_WINEARCH win32)
endif()
set(DTMF_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix used by the tests")
set(DTMF_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run.sh")
configure_file("${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh.in" "${DTMF_WINE_RUN}"
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DTMF_WINE_RUN}")
