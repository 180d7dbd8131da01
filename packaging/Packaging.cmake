# The game's icon, its research note beside the executable, and on Linux the Debian package
# made by `cpack -G DEB` (make package). The package lays the game out under /usr/lib/dalvo-41,
# whose directory stays the resource directory but never holds the logs; /usr/games/dalvo-41
# links to it. Its files form the install component `deb`, left out of a plain `cmake --install`,
# which keeps the flat layout of build/dist.

set(DALVO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(DALVO_ICON_SVG ${DALVO_PACKAGING_DIR}/icon/dalvo-41.svg)

# The research note and the carers' guide to the records lie beside the executable in every
# layout (the page's bundle too).
set(DALVO_NOTES ${CMAKE_SOURCE_DIR}/RESEARCH_BASIS.md ${CMAKE_SOURCE_DIR}/docs/RECORDS_FOR_CARERS.md)
set(DALVO_DIST_NOTES ${DALVO_DIST_DIR}/RESEARCH_BASIS.md ${DALVO_DIST_DIR}/RECORDS_FOR_CARERS.md)
add_custom_command(OUTPUT ${DALVO_DIST_NOTES}
    COMMAND ${CMAKE_COMMAND} -E copy ${DALVO_NOTES} ${DALVO_DIST_DIR}
    DEPENDS ${DALVO_NOTES} VERBATIM)
add_custom_target(dalvo_research_note ALL DEPENDS ${DALVO_DIST_NOTES})
install(FILES ${DALVO_NOTES} DESTINATION .)

target_sources(dalvo_core PRIVATE ${CMAKE_SOURCE_DIR}/app/window/window_icon.cpp)
if(EMSCRIPTEN)
    return()
endif()

find_program(DALVO_RSVG_CONVERT rsvg-convert REQUIRED)
# ImageMagick by its own name: a "convert" earlier on PATH may be something else.
find_program(DALVO_MAGICK_CONVERT NAMES convert-im6.q16 convert REQUIRED)

# The window's icon, compiled in as raw RGBA pixels.
set(DALVO_WINDOW_ICON_SIZE 64)
set(DALVO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(DALVO_WINDOW_ICON_HEADER ${DALVO_GENERATED_DIR}/window_icon_pixels.h)
add_custom_command(OUTPUT ${DALVO_WINDOW_ICON_HEADER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DALVO_GENERATED_DIR}
    COMMAND ${DALVO_RSVG_CONVERT} -w ${DALVO_WINDOW_ICON_SIZE} -h ${DALVO_WINDOW_ICON_SIZE}
            -o ${DALVO_GENERATED_DIR}/window_icon.png ${DALVO_ICON_SVG}
    COMMAND ${DALVO_MAGICK_CONVERT} ${DALVO_GENERATED_DIR}/window_icon.png -depth 8
            RGBA:${DALVO_GENERATED_DIR}/window_icon.rgba
    COMMAND ${CMAKE_COMMAND} -DRGBA=${DALVO_GENERATED_DIR}/window_icon.rgba
            -DSIZE=${DALVO_WINDOW_ICON_SIZE} -DOUTPUT=${DALVO_WINDOW_ICON_HEADER}
            -P ${DALVO_PACKAGING_DIR}/icon/embed_rgba.cmake
    DEPENDS ${DALVO_ICON_SVG} ${DALVO_PACKAGING_DIR}/icon/embed_rgba.cmake
    COMMENT "Rasterising the window icon" VERBATIM)
target_sources(dalvo_core PRIVATE ${DALVO_WINDOW_ICON_HEADER})
target_include_directories(dalvo_core PRIVATE ${DALVO_GENERATED_DIR})

# The rest is the Debian package.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# The packaged game: the same program, built knowing that its directory is the system's, so that
# its rows go to the player's data directory also when root, who could write there, plays it.
set(DALVO_PACKAGE_BUILD_DIR ${CMAKE_BINARY_DIR}/package)
add_executable(dalvo_41_packaged app/main.cpp)
target_link_libraries(dalvo_41_packaged PRIVATE dalvo_core dalvo_warnings)
target_compile_definitions(dalvo_41_packaged PRIVATE DALVO_SYSTEM_INSTALL)
set_target_properties(dalvo_41_packaged PROPERTIES OUTPUT_NAME dalvo_41
    RUNTIME_OUTPUT_DIRECTORY ${DALVO_PACKAGE_BUILD_DIR}/bin)

# Hardened as Debian builds its programs: checked string and memory calls in optimised builds
# (the sanitizers check those themselves) and the global offset table read-only from the start.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    foreach(target IN ITEMS dalvo_files dalvo_rules dalvo_shared dalvo_core dalvo_41 dalvo_41_packaged)
        if(TARGET ${target})
            target_compile_definitions(${target} PRIVATE
                $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
        endif()
    endforeach()
endif()
target_link_options(dalvo_41 PRIVATE -Wl,-z,now)
target_link_options(dalvo_41_packaged PRIVATE -Wl,-z,now)

# The menu's icons, at the sizes of the hicolor theme, and the drawing itself.
set(DALVO_ICON_SIZES 16 24 32 48 64 128 256)
set(DALVO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(DALVO_ICON_PNGS)
foreach(size IN LISTS DALVO_ICON_SIZES)
    set(png ${DALVO_ICON_DIR}/${size}x${size}/apps/dalvo-41.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DALVO_ICON_DIR}/${size}x${size}/apps
        COMMAND ${DALVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${DALVO_ICON_SVG}
        DEPENDS ${DALVO_ICON_SVG} VERBATIM)
    list(APPEND DALVO_ICON_PNGS ${png})
endforeach()

# The changelog names the version and the date, which the package, the manual page and the
# metainfo take from it.
file(STRINGS ${DALVO_PACKAGING_DIR}/changelog changelog_head LIMIT_COUNT 1)
string(REGEX MATCH "\\(([^)]+)\\)" _ "${changelog_head}")
set(DALVO_PACKAGE_VERSION ${CMAKE_MATCH_1})
file(STRINGS ${DALVO_PACKAGING_DIR}/changelog changelog_trailers REGEX "^ -- ")
list(GET changelog_trailers 0 changelog_trailer)
string(REGEX MATCH ">  (.+)$" _ "${changelog_trailer}")
execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%Y-%m-%d
    OUTPUT_VARIABLE DALVO_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

configure_file(${DALVO_PACKAGING_DIR}/dalvo-41.metainfo.xml
    ${DALVO_PACKAGE_BUILD_DIR}/dalvo-41.metainfo.xml @ONLY)
configure_file(${DALVO_PACKAGING_DIR}/dalvo-41.6 ${DALVO_PACKAGE_BUILD_DIR}/dalvo-41.6 @ONLY)
# The manual page in Korean, for `man -L ko dalvo-41`, under the same name in its own directory.
configure_file(${DALVO_PACKAGING_DIR}/dalvo-41.ko.6 ${DALVO_PACKAGE_BUILD_DIR}/ko/dalvo-41.6 @ONLY)
configure_file(${DALVO_PACKAGING_DIR}/changelog ${DALVO_PACKAGE_BUILD_DIR}/changelog COPYONLY)
# Debian wants its compressed documents at the best compression, without a time stamp.
foreach(name IN ITEMS dalvo-41.6 ko/dalvo-41.6 changelog)
    add_custom_command(OUTPUT ${DALVO_PACKAGE_BUILD_DIR}/${name}.gz
        COMMAND gzip -9nkf ${DALVO_PACKAGE_BUILD_DIR}/${name}
        DEPENDS ${DALVO_PACKAGE_BUILD_DIR}/${name} VERBATIM)
endforeach()
file(CREATE_LINK ../lib/dalvo-41/dalvo_41 ${DALVO_PACKAGE_BUILD_DIR}/dalvo-41 SYMBOLIC)
add_custom_target(dalvo_package_files ALL DEPENDS ${DALVO_ICON_PNGS}
    ${DALVO_PACKAGE_BUILD_DIR}/dalvo-41.6.gz ${DALVO_PACKAGE_BUILD_DIR}/ko/dalvo-41.6.gz
    ${DALVO_PACKAGE_BUILD_DIR}/changelog.gz)

set(DALVO_DEB_GAME_DIR lib/dalvo-41)
set(DALVO_DEB_DOC_DIR share/doc/dalvo-41)
install(TARGETS dalvo_41_packaged RUNTIME DESTINATION ${DALVO_DEB_GAME_DIR} COMPONENT deb
    EXCLUDE_FROM_ALL)
# What Debian's own packaging strips beyond the symbols: the compilers' notes.
install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
    \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${DALVO_DEB_GAME_DIR}/dalvo_41 COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${DALVO_FONT_FILE} DESTINATION ${DALVO_DEB_GAME_DIR}/assets/fonts COMPONENT deb
    EXCLUDE_FROM_ALL)
# The guide calls the note "accompanying": it lies beside the game, and with the documents.
install(FILES ${CMAKE_SOURCE_DIR}/RESEARCH_BASIS.md DESTINATION ${DALVO_DEB_GAME_DIR}
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${DALVO_PACKAGE_BUILD_DIR}/dalvo-41 DESTINATION games COMPONENT deb
    EXCLUDE_FROM_ALL)
install(FILES ${DALVO_PACKAGING_DIR}/dalvo-41.desktop DESTINATION share/applications
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${DALVO_PACKAGE_BUILD_DIR}/dalvo-41.metainfo.xml DESTINATION share/metainfo
    COMPONENT deb EXCLUDE_FROM_ALL)
foreach(size IN LISTS DALVO_ICON_SIZES)
    install(FILES ${DALVO_ICON_DIR}/${size}x${size}/apps/dalvo-41.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${DALVO_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps COMPONENT deb
    EXCLUDE_FROM_ALL)
install(FILES ${DALVO_PACKAGE_BUILD_DIR}/dalvo-41.6.gz DESTINATION share/man/man6 COMPONENT deb
    EXCLUDE_FROM_ALL)
install(FILES ${DALVO_PACKAGE_BUILD_DIR}/ko/dalvo-41.6.gz DESTINATION share/man/ko/man6
    COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${DALVO_PACKAGING_DIR}/lintian-overrides DESTINATION share/lintian/overrides
    RENAME dalvo-41 COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${DALVO_PACKAGING_DIR}/copyright ${DALVO_PACKAGE_BUILD_DIR}/changelog.gz
    ${DALVO_NOTES} DESTINATION ${DALVO_DEB_DOC_DIR} COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dalvo-41)
set(CPACK_PACKAGE_VERSION ${DALVO_PACKAGE_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(DALVO_DEB_MAINTAINER "지시 따르기 developers <dalvo-41@example.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DALVO_DEB_MAINTAINER})
set(CPACK_PACKAGE_CONTACT ${DALVO_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "calm instruction-following training game in Korean
지시 따르기 (follow the instructions) is a cognitive-training game for
older adults, entirely in Korean. Each instruction names two to four word
cards, such as a blue cup and then a yellow book, and the player presses
them in the named order: it trains following multi-step instructions and
holding their order in mind.

Large text, a calm palette, no time limit and gentle messages; play with
the mouse, by touch or with the arrow keys. Each play session adds one
row to a CSV file in the user's data directory. The game is a training
aid and neither diagnoses nor treats dementia.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
