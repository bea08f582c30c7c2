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
