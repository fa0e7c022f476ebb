# Resources compiled into a program.
#
#   vorel_add_resources(<target> NAME <name> TYPE <type> FILE <path>
#                                [NAME <name> TYPE <type> FILE <path> ...])
#
# Turns each file into a byte array in a generated source that registers it
# with vorel::ResourceRegistry at start-up; ResourceStreamClass reads it back by
# name (or number) and type. A NAME made only of digits is a numbered resource
# ("#<number>" in the registry). Relative FILE paths are taken from the
# current source directory. The generated source is rebuilt when a file changes.
#
# A self-registering object inside a static library is dropped by the linker
# when nothing refers to it, so for a static or object library the generated
# source becomes an INTERFACE source: each program that links the library
# compiles it itself. Executables, shared libraries and modules get it as a
# private source.

include_guard(GLOBAL)

set(_VOREL_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(vorel_add_resources target)
    if(NOT TARGET ${target})
        message(FATAL_ERROR "vorel_add_resources: ${target} is not a target")
    endif()
    set(args ${ARGN})
    list(LENGTH args argc)
    math(EXPR remainder "${argc} % 6")
    if(argc EQUAL 0 OR NOT remainder EQUAL 0)
        message(FATAL_ERROR
            "vorel_add_resources(${target}): expected NAME <name> TYPE <type> FILE <path> triples")
    endif()

    set(manifest "")
    set(files "")
    set(index 0)
    while(index LESS argc)
        math(EXPR i1 "${index} + 1")
        math(EXPR i2 "${index} + 2")
        math(EXPR i3 "${index} + 3")
        math(EXPR i4 "${index} + 4")
        math(EXPR i5 "${index} + 5")
        list(GET args ${index} k_name)
        list(GET args ${i1} name)
        list(GET args ${i2} k_type)
        list(GET args ${i3} type)
        list(GET args ${i4} k_file)
        list(GET args ${i5} file)
        if(NOT k_name STREQUAL "NAME" OR NOT k_type STREQUAL "TYPE" OR NOT k_file STREQUAL "FILE")
            message(FATAL_ERROR
                "vorel_add_resources(${target}): expected NAME <name> TYPE <type> FILE <path>, "
                "got ${k_name} ${name} ${k_type} ${type} ${k_file} ${file}")
        endif()
        if(name MATCHES "^[0-9]+$")
            set(name "#${name}")
        endif()
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        # A file inside the build tree is made by the build (a program of the
        # project embedded in another); the generated source depends on it.
        string(FIND "${file}" "${CMAKE_BINARY_DIR}/" in_build)
        if(NOT EXISTS "${file}" AND NOT in_build EQUAL 0)
            message(FATAL_ERROR "vorel_add_resources(${target}): no such file ${file}")
        endif()
        # Bracket arguments keep names and paths verbatim in the manifest.
        string(APPEND manifest "list(APPEND VOREL_RESOURCE_NAMES [==[${name}]==])\n")
        string(APPEND manifest "list(APPEND VOREL_RESOURCE_TYPES [==[${type}]==])\n")
        string(APPEND manifest "list(APPEND VOREL_RESOURCE_FILES [==[${file}]==])\n")
        list(APPEND files "${file}")
        math(EXPR index "${index} + 6")
    endwhile()

    get_property(serial TARGET ${target} PROPERTY VOREL_RESOURCE_SERIAL)
    if(NOT serial)
        set(serial 0)
    endif()
    math(EXPR next "${serial} + 1")
    set_property(TARGET ${target} PROPERTY VOREL_RESOURCE_SERIAL ${next})

    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources_${serial}")
    # Rewritten only when it changes, so a reconfigure does not rebuild.
    file(WRITE "${base}.manifest.cmake.new" "${manifest}")
    file(COPY_FILE "${base}.manifest.cmake.new" "${base}.manifest.cmake" ONLY_IF_DIFFERENT)
    file(REMOVE "${base}.manifest.cmake.new")
    add_custom_command(
        OUTPUT "${base}.cpp"
        COMMAND ${CMAKE_COMMAND} -DVOREL_RESOURCE_MANIFEST=${base}.manifest.cmake
                -DVOREL_RESOURCE_OUTPUT=${base}.cpp -P "${_VOREL_RESOURCES_SCRIPT}"
        DEPENDS ${files} "${base}.manifest.cmake" "${_VOREL_RESOURCES_SCRIPT}"
        COMMENT "Embedding resources into ${target}"
        VERBATIM)
    # A target of its own lets programs in other directories wait for the
    # generated source of a library's resources.
    add_custom_target(${target}_resources_${serial} DEPENDS "${base}.cpp")
    add_dependencies(${target} ${target}_resources_${serial})

    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY" OR kind STREQUAL "OBJECT_LIBRARY"
       OR kind STREQUAL "INTERFACE_LIBRARY")
        target_sources(${target} INTERFACE "${base}.cpp")
        target_link_libraries(${target} INTERFACE vorel_foundation)
    else()
        target_sources(${target} PRIVATE "${base}.cpp")
        target_link_libraries(${target} PRIVATE vorel_foundation)
    endif()
endfunction()

# Script mode: write the generated source from a manifest.
function(_vorel_write_resource_source manifest output)
    include("${manifest}")
    set(text "// Generated by cmake/VorelResources.cmake; do not edit.\n")
    string(APPEND text "#include \"foundation/ResourceRegistry.h\"\n\n#include <cstdint>\n\n")
    string(APPEND text "namespace {\n\n")
    set(pair "[0-9a-f][0-9a-f]")
    set(line "")
    foreach(unused RANGE 1 24)
        string(APPEND line "${pair}")
    endforeach()
    list(LENGTH VOREL_RESOURCE_NAMES count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        list(GET VOREL_RESOURCE_NAMES ${i} name)
        list(GET VOREL_RESOURCE_TYPES ${i} type)
        list(GET VOREL_RESOURCE_FILES ${i} file)
        file(READ "${file}" hex HEX)
        string(LENGTH "${hex}" digits)
        math(EXPR size "${digits} / 2")
        if(size EQUAL 0)
            # A zero-length array is not C++; the registered size stays 0.
            set(bytes "0x00,")
        else()
            string(REGEX REPLACE "(${line})" "\\1\n    " hex "${hex}")
            string(REGEX REPLACE "(${pair})" "0x\\1," bytes "${hex}")
        endif()
        foreach(var name type)
            string(REPLACE "\\" "\\\\" ${var} "${${var}}")
            string(REPLACE "\"" "\\\"" ${var} "${${var}}")
        endforeach()
        string(APPEND text "// ${file}\n")
        string(APPEND text "const std::uint8_t kResource${i}[] = {\n    ${bytes}\n};\n")
        string(APPEND text "const vorel::ResourceRegistration kRegistration${i}(\"${name}\", \"${type}\", "
                           "kResource${i}, ${size});\n\n")
    endforeach()
    string(APPEND text "} // namespace\n")
    file(WRITE "${output}" "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VOREL_RESOURCE_MANIFEST)
    _vorel_write_resource_source("${VOREL_RESOURCE_MANIFEST}" "${VOREL_RESOURCE_OUTPUT}")
endif()
