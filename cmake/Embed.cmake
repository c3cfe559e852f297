# Files embedded in the program at build time and found by name at run time
# (FindResourceData of platform/system/Resources.h). Each file is known by its file name.
#
#   orbiton_embedded_library(<target> <file>...)
#
# makes the static library <target> from one generated source that registers the files.
# A program that links <target> always gets the registration, even though nothing refers
# to it by name.

if(CMAKE_SCRIPT_MODE_FILE)
    # Script mode: write the generated source. ORBITON_EMBED_FILES is a "|"-separated list.
    string(REPLACE "|" ";" files "${ORBITON_EMBED_FILES}")
    set(body "// Generated from the embedded files; do not edit.\n#include \"Resources.h\"\n\nnamespace {\n")
    set(table "")
    set(index 0)
    foreach(file ${files})
        get_filename_component(name "${file}" NAME)
        file(READ "${file}" hex HEX)
        string(LENGTH "${hex}" hexLength)
        math(EXPR size "${hexLength} / 2")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        # Break the array into lines of 32 bytes so the source stays readable.
        string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n    " bytes "${bytes}")
        string(APPEND body "const unsigned char data${index}[] = {\n    ${bytes}0};\n")
        string(APPEND table "    {\"${name}\", data${index}, ${size}},\n")
        math(EXPR index "${index} + 1")
    endforeach()
    string(APPEND body "const TEmbeddedResource table[] = {\n${table}};\n")
    string(APPEND body "const TResourceRegistrar registrar(table, sizeof table / sizeof table[0]);\n")
    string(APPEND body "} // namespace\n\nextern \"C\" const int OrbitonEmbeddedResources = ${index};\n")
    file(WRITE "${ORBITON_EMBED_OUTPUT}.tmp" "${body}")
    file(COPY_FILE "${ORBITON_EMBED_OUTPUT}.tmp" "${ORBITON_EMBED_OUTPUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${ORBITON_EMBED_OUTPUT}.tmp")
    return()
endif()

set(ORBITON_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(orbiton_embedded_library target)
    set(files "")
    foreach(file ${ARGN})
        get_filename_component(path "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND files "${path}")
    endforeach()
    string(REPLACE ";" "|" joined "${files}")
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} "-DORBITON_EMBED_OUTPUT=${output}" "-DORBITON_EMBED_FILES=${joined}" -P
                ${ORBITON_EMBED_SCRIPT}
        DEPENDS ${files} ${ORBITON_EMBED_SCRIPT}
        COMMENT "Embedding files in ${target}"
        VERBATIM)
    add_library(${target} STATIC ${output})
    target_link_libraries(${target} PUBLIC orbiton_system)
    # Nothing calls into the generated source; keep its registration in every program.
    target_link_options(${target} INTERFACE "LINKER:--undefined=OrbitonEmbeddedResources")
endfunction()
