# GPU programs: GLSL compiled to SPIR-V at build time and embedded as arrays.
#
#   zarnet_add_spirv_shaders(<target>
#       SOURCES <file.stage.glsl or file.comp/.vert/.frag/.geom...>
#       [OUTPUT_DIR <dir>] [OPTIMIZE] [DEFINES <NAME=VALUE...>])
#
# Each source becomes <name>.spv (glslc, then spirv-opt when OPTIMIZE is given,
# then spirv-val) and a header <name>_spirv.h declaring
#   inline constexpr uint32_t <Name>SPIRV[] = {...};
# where <Name> is the file name without extensions, with non-identifier
# characters turned into '_'. The headers land in OUTPUT_DIR (default
# ${CMAKE_CURRENT_BINARY_DIR}/shaders), which is added to the target's include
# path; the target rebuilds when a program changes. The shader stage comes
# from the file extension (.vert, .frag, .comp, .geom) as glslc infers it.
find_program(ZARNET_GLSLC glslc REQUIRED)
find_program(ZARNET_SPIRV_VAL spirv-val REQUIRED)
find_program(ZARNET_SPIRV_OPT spirv-opt REQUIRED)

set(ZARNET_SHADERS_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZarnetEmbedSpirv.cmake)

function(zarnet_add_spirv_shaders target)
  cmake_parse_arguments(ARG "OPTIMIZE" "OUTPUT_DIR" "SOURCES;DEFINES" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/shaders)
  endif()
  file(MAKE_DIRECTORY ${ARG_OUTPUT_DIR})
  set(define_flags)
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND define_flags -D${define})
  endforeach()

  set(headers)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source_path ${source} ABSOLUTE)
    get_filename_component(base ${source} NAME_WE)
    string(MAKE_C_IDENTIFIER ${base} identifier)
    set(spv ${ARG_OUTPUT_DIR}/${base}.spv)
    set(header ${ARG_OUTPUT_DIR}/${base}_spirv.h)
    set(optimize_command)
    if(ARG_OPTIMIZE)
      set(optimize_command COMMAND ${ZARNET_SPIRV_OPT} -O ${spv} -o ${spv})
    endif()
    add_custom_command(
      OUTPUT ${spv} ${header}
      COMMAND ${ZARNET_GLSLC} --target-env=vulkan1.2 ${define_flags} -MD -MF ${spv}.d -o ${spv} ${source_path}
      ${optimize_command}
      COMMAND ${ZARNET_SPIRV_VAL} --target-env vulkan1.2 ${spv}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${spv} -DOUTPUT=${header} -DNAME=${identifier}SPIRV
              -P ${ZARNET_SHADERS_EMBED_SCRIPT}
      DEPENDS ${source_path} ${ZARNET_SHADERS_EMBED_SCRIPT}
      DEPFILE ${spv}.d
      COMMENT "Compiling GPU program ${base}"
      VERBATIM)
    list(APPEND headers ${header})
  endforeach()
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PRIVATE ${ARG_OUTPUT_DIR})
endfunction()

# Programs embedded in a library as byte arrays, with a table of them.
#
#   zarnet_add_embedded_program(<target> NAME <Program> SOURCE <file.vert/.frag/.comp>
#       [DEFINES <NAME[=VALUE]...>] [RESPECIALISABLE])
#   zarnet_write_embedded_program_table(<target>)
#
# Each program is compiled with glslangValidator for Vulkan 1.0 (SPIR-V 1.0)
# with the entry point renamed to VSMain, PSMain or CSMain by stage, optimised
# with spirv-opt, validated with spirv-val and written into a source file
# defining `<Program>BlobSPIRV` (bytes) and `<Program>BlobSPIRV_size`.
# RESPECIALISABLE programs (read by the SPIR-V respecialiser) are compiled
# without glslang's optimisation and reduced by a pass list that leaves no
# OpSpecConstantOp, no loop merges and no debug instructions.
# The table step writes `embedded_program_blobs.h` (declarations) and the
# table of every program added to the target, in the order added.
find_program(ZARNET_GLSLANG glslangValidator REQUIRED)
set(ZARNET_PROGRAMS_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZarnetEmbedProgram.cmake)

function(zarnet_add_embedded_program target)
  cmake_parse_arguments(ARG "RESPECIALISABLE" "NAME;SOURCE" "DEFINES" ${ARGN})
  get_filename_component(source_path ${ARG_SOURCE} ABSOLUTE)
  get_filename_component(extension ${ARG_SOURCE} LAST_EXT)
  if(extension STREQUAL ".vert")
    set(stage vert)
    set(entry VSMain)
    set(stage_id Vertex)
  elseif(extension STREQUAL ".frag")
    set(stage frag)
    set(entry PSMain)
    set(stage_id Pixel)
  elseif(extension STREQUAL ".comp")
    set(stage comp)
    set(entry CSMain)
    set(stage_id Compute)
  else()
    message(FATAL_ERROR "${ARG_SOURCE}: stage unknown (use .vert, .frag or .comp)")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/programs)
  file(MAKE_DIRECTORY ${dir})
  set(raw ${dir}/${ARG_NAME}.raw.spv)
  set(spv ${dir}/${ARG_NAME}.spv)
  set(cpp ${dir}/${ARG_NAME}_blob.cpp)
  set(define_flags)
  foreach(define IN LISTS ARG_DEFINES)
    list(APPEND define_flags -D${define})
  endforeach()
  if(ARG_RESPECIALISABLE)
    set(passes --merge-return --inline-entry-points-exhaustive --eliminate-dead-functions --scalar-replacement=0
               --ssa-rewrite --loop-unroll --simplify-instructions --copy-propagate-arrays --ssa-rewrite
               --simplify-instructions --eliminate-dead-code-aggressive --strip-debug)
  else()
    set(passes -O --strip-debug)
  endif()
  # The raw module comes first: glslangValidator's depfile names it as its
  # target, and Ninja takes a depfile that does not name the first output as
  # out of date, which rebuilt every program on every build.
  add_custom_command(
    OUTPUT ${raw} ${spv} ${cpp}
    COMMAND ${ZARNET_GLSLANG} -V --quiet --target-env vulkan1.0 -S ${stage} -e ${entry} --source-entrypoint main
            ${define_flags} --depfile ${raw}.d -o ${raw} ${source_path}
    COMMAND ${ZARNET_SPIRV_OPT} ${passes} ${raw} -o ${spv}
    COMMAND ${ZARNET_SPIRV_VAL} --target-env vulkan1.0 ${spv}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${spv} -DOUTPUT=${cpp} -DNAME=${ARG_NAME} -P ${ZARNET_PROGRAMS_EMBED_SCRIPT}
    DEPENDS ${source_path} ${ZARNET_PROGRAMS_EMBED_SCRIPT}
    DEPFILE ${raw}.d
    COMMENT "Compiling GPU program ${ARG_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${cpp})
  set_property(TARGET ${target} APPEND PROPERTY ZARNET_EMBEDDED_PROGRAMS "${ARG_NAME}:${stage_id}:${entry}")
endfunction()

function(zarnet_write_embedded_program_table target)
  get_property(programs TARGET ${target} PROPERTY ZARNET_EMBEDDED_PROGRAMS)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/programs)
  set(declarations "")
  set(rows "")
  list(LENGTH programs count)
  foreach(program IN LISTS programs)
    string(REPLACE ":" ";" parts ${program})
    list(GET parts 0 name)
    list(GET parts 1 stage)
    list(GET parts 2 entry)
    string(APPEND declarations "extern const uint8_t ${name}BlobSPIRV[];\nextern const uint64_t ${name}BlobSPIRV_size;\n")
    string(APPEND rows "    {\"${name}\", ProgramStage::${stage}, \"${entry}\", ${name}BlobSPIRV, ${name}BlobSPIRV_size},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/embedded_program_blobs.h CONTENT
"// Generated by zarnet_write_embedded_program_table; do not edit.
#pragma once
#include <cstdint>

${declarations}")
  file(CONFIGURE OUTPUT ${dir}/embedded_program_table.cpp CONTENT
"// Generated by zarnet_write_embedded_program_table; do not edit.
#include \"lumir_shaders/embedded_programs.h\"
#include \"embedded_program_blobs.h\"

namespace lumir_shaders {

static const EmbeddedProgram table[] = {
${rows}};

std::span<const EmbeddedProgram> embeddedPrograms() { return table; }

} // namespace lumir_shaders
")
  target_sources(${target} PRIVATE ${dir}/embedded_program_table.cpp)
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
