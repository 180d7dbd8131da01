# The Windows build: a static GUI executable with its icon, version information and manifest,
# the portable zip of dist/ and the installer (Debian's nsis), both beside dist/.

# A GUI program (no console window of its own) entered through SDL2main, which also hands main()
# its arguments in UTF-8. Linked statically, so that nothing but system DLLs lies beside it.
set_target_properties(dalvo_41 PROPERTIES WIN32_EXECUTABLE ON)
target_link_libraries(dalvo_41 PRIVATE SDL2::SDL2main)
target_link_options(dalvo_41 PRIVATE -static -static-libgcc -static-libstdc++ -s)
# SHGetKnownFolderPath and CoTaskMemFree, for the fonts folder.
target_link_libraries(dalvo_core PRIVATE shell32 ole32 uuid)

# The Start menu's records entry: a small program of its own beside the game, without SDL, that
# opens the records' report or their folder.
add_executable(dalvo_41_records WIN32 ${CMAKE_SOURCE_DIR}/packaging/windows/open_records.cpp)
target_link_libraries(dalvo_41_records PRIVATE dalvo_rules dalvo_warnings shell32 ole32 uuid)
target_link_options(dalvo_41_records PRIVATE -static -static-libgcc -static-libstdc++ -s)
set_target_properties(dalvo_41_records PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${DALVO_DIST_DIR})

# What the Wine tests read an installer's page by; not shipped.
add_executable(dalvo_window_texts ${CMAKE_SOURCE_DIR}/tests/windows/window_texts.cpp)
target_link_libraries(dalvo_window_texts PRIVATE dalvo_warnings shell32)
target_link_options(dalvo_window_texts PRIVATE -static -static-libgcc -static-libstdc++ -s)
set_target_properties(dalvo_window_texts PROPERTIES RUNTIME_OUTPUT_DIRECTORY
    ${CMAKE_BINARY_DIR}/test-tools)

find_program(DALVO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(DALVO_MAKENSIS makensis REQUIRED)

# The game's version is the one its changelog names, as for the Debian package.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "\\(([0-9]+)\\.([0-9]+)\\.([0-9]+)[^)]*\\)")
    message(FATAL_ERROR "No version of the form 1.2.3 in packaging/changelog")
endif()
set(DALVO_VERSION_MAJOR ${CMAKE_MATCH_1})
set(DALVO_VERSION_MINOR ${CMAKE_MATCH_2})
set(DALVO_VERSION_PATCH ${CMAKE_MATCH_3})
set(DALVO_VERSION ${DALVO_VERSION_MAJOR}.${DALVO_VERSION_MINOR}.${DALVO_VERSION_PATCH})

set(DALVO_WIN_DIR ${CMAKE_SOURCE_DIR}/packaging/windows)
set(DALVO_ICON_SVG ${CMAKE_SOURCE_DIR}/packaging/icon/dalvo-41.svg)
set(DALVO_ICO ${CMAKE_BINARY_DIR}/dalvo_41.ico)
set(DALVO_ICON_SIZES 16 24 32 48 64 256)
set(DALVO_ICON_PNGS)
set(DALVO_ICON_COMMANDS)
foreach(size IN LISTS DALVO_ICON_SIZES)
    set(png ${CMAKE_BINARY_DIR}/icon/${size}.png)
    list(APPEND DALVO_ICON_PNGS ${png})
    list(APPEND DALVO_ICON_COMMANDS
        COMMAND ${DALVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${DALVO_ICON_SVG})
endforeach()
add_custom_command(OUTPUT ${DALVO_ICO}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
    ${DALVO_ICON_COMMANDS}
    COMMAND ${DALVO_PYTHON} ${DALVO_WIN_DIR}/make_ico.py ${DALVO_ICO} ${DALVO_ICON_PNGS}
    DEPENDS ${DALVO_ICON_SVG} ${DALVO_WIN_DIR}/make_ico.py
    COMMENT "Rasterising the game's icon" VERBATIM)

set(DALVO_MANIFEST ${CMAKE_BINARY_DIR}/dalvo_41.manifest)
configure_file(${DALVO_WIN_DIR}/dalvo_41.manifest.in ${DALVO_MANIFEST} @ONLY)
configure_file(${DALVO_WIN_DIR}/dalvo_41.rc.in ${CMAKE_BINARY_DIR}/dalvo_41.rc @ONLY)
target_sources(dalvo_41 PRIVATE ${CMAKE_BINARY_DIR}/dalvo_41.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/dalvo_41.rc PROPERTIES
    OBJECT_DEPENDS "${DALVO_ICO};${DALVO_MANIFEST}")


# The zip holds one folder with what dist/ ships (not the session logs of a run from there).
set(DALVO_WIN_NAME dalvo_41-${DALVO_VERSION})
set(DALVO_ZIP ${CMAKE_BINARY_DIR}/${DALVO_WIN_NAME}-windows.zip)
set(DALVO_SETUP ${CMAKE_BINARY_DIR}/${DALVO_WIN_NAME}-setup.exe)
set(DALVO_ZIP_STAGE ${CMAKE_BINARY_DIR}/zip)
add_custom_command(OUTPUT ${DALVO_ZIP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${DALVO_ZIP_STAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DALVO_ZIP_STAGE}/${DALVO_WIN_NAME}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dalvo_41> $<TARGET_FILE:dalvo_41_records>
            ${DALVO_DIST_NOTES} ${DALVO_ZIP_STAGE}/${DALVO_WIN_NAME}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${DALVO_FONT_DIR}
            ${DALVO_ZIP_STAGE}/${DALVO_WIN_NAME}/assets/fonts
    COMMAND ${CMAKE_COMMAND} -E chdir ${DALVO_ZIP_STAGE}
            ${CMAKE_COMMAND} -E tar cf ${DALVO_ZIP} --format=zip ${DALVO_WIN_NAME}
    DEPENDS dalvo_41 dalvo_41_records dalvo_font dalvo_research_note
    COMMENT "Packing ${DALVO_WIN_NAME}-windows.zip" VERBATIM)

add_custom_command(OUTPUT ${DALVO_SETUP}
    COMMAND ${DALVO_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${DALVO_VERSION}
            -DDIST=${DALVO_DIST_DIR} -DICON=${DALVO_ICO} -DOUTFILE=${DALVO_SETUP}
            ${DALVO_WIN_DIR}/installer.nsi
    DEPENDS dalvo_41 dalvo_41_records dalvo_font dalvo_research_note ${DALVO_ICO}
            ${DALVO_WIN_DIR}/installer.nsi
    COMMENT "Making ${DALVO_WIN_NAME}-setup.exe" VERBATIM)
add_custom_target(dalvo_win_packages ALL DEPENDS ${DALVO_ZIP} ${DALVO_SETUP})

# The build-time tool is not run here (the native build's copy is), but it is built all the same
# and needs the same entry.
target_link_libraries(print_texts PRIVATE SDL2::SDL2main)

# What the Wine tests run the replication alone with, over WinHTTP; not shipped.
add_executable(dalvo_replication_probe ${CMAKE_SOURCE_DIR}/tests/windows/replication_probe.cpp)
target_link_libraries(dalvo_replication_probe PRIVATE dalvo_sync dalvo_warnings shell32)
target_link_options(dalvo_replication_probe PRIVATE -static -static-libgcc -static-libstdc++ -s)
set_target_properties(dalvo_replication_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY
    ${CMAKE_BINARY_DIR}/test-tools)
