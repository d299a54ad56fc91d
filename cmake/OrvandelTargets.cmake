# SPDX-License-Identifier: GPL-3.0-or-later
# Shared compile settings for every target of the project.

# The warnings every target is built with. They are errors where developers build (the dev, asan
# and fuzz presets set CMAKE_COMPILE_WARNING_AS_ERROR), not in a packager's plain build, where a
# newer compiler's new warning must not stop the build.
function(orvandel_warnings target)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
    endif()
endfunction()

# The codecs add -Wconversion, where a silent narrowing corrupts bytes.
function(orvandel_strict_conversions target)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion)
    endif()
endfunction()

# A static library from the given sources (an interface library while a folder has none yet).
function(orvandel_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
        orvandel_warnings(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

# Installs SOURCE gzip-compressed as DESTINATION/NAME.gz, compressed at build time with
# `gzip -9n` (no name or time stamp in the header, so the bytes depend on the text alone), as
# Debian installs manual pages and changelogs.
function(orvandel_install_gzipped source destination name)
    set(compressed ${CMAKE_BINARY_DIR}/gzipped/${name}.gz)
    add_custom_command(
        OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gzipped
        COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${source} ${compressed}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "gzipped_${name}" target)
    add_custom_target(${target} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${destination})
endfunction()
