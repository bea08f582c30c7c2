# The program's assets, staged once into ${CMAKE_BINARY_DIR}/assets:
#  - the repository's assets/ folder (style sheet, icons; the prompt font's
#    glyph drawings stay behind),
#  - fonts from Debian: Inter (fonts-inter-variable) as "InterVariable.ttf"
#    and the monochrome emoji face Symbola (fonts-symbola) under the name the
#    UI loads its emoji fallback by, "NotoEmoji-Regular.ttf",
#  - "promptfont/promptfont.ttf", built with fontforge from our own glyph
#    drawings in assets/promptfont/glyphs (one SVG per code point).
#
#   zarnet_use_assets(<target>)
# makes "assets" beside the target's binary a link to the staged folder.
set(ZARNET_STAGED_ASSETS ${CMAKE_BINARY_DIR}/assets)
set(zarnet_asset_outputs "")

file(GLOB_RECURSE zarnet_asset_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/assets ${CMAKE_SOURCE_DIR}/assets/*)
list(FILTER zarnet_asset_files EXCLUDE REGEX "^promptfont/glyphs/")
foreach(asset IN LISTS zarnet_asset_files)
  add_custom_command(OUTPUT ${ZARNET_STAGED_ASSETS}/${asset}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/assets/${asset} ${ZARNET_STAGED_ASSETS}/${asset}
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/${asset})
  list(APPEND zarnet_asset_outputs ${ZARNET_STAGED_ASSETS}/${asset})
endforeach()

function(zarnet_stage_system_font source name package)
  if(EXISTS ${source})
    add_custom_command(OUTPUT ${ZARNET_STAGED_ASSETS}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${ZARNET_STAGED_ASSETS}/${name}
      DEPENDS ${source})
    set(zarnet_asset_outputs ${zarnet_asset_outputs} ${ZARNET_STAGED_ASSETS}/${name} PARENT_SCOPE)
  else()
    message(WARNING "${source} is missing (Debian package ${package}, scripts/setup.sh): the UI runs without ${name}")
  endif()
endfunction()
zarnet_stage_system_font(/usr/share/fonts/truetype/inter-vf/Inter.var.ttf InterVariable.ttf fonts-inter-variable)
zarnet_stage_system_font(/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf NotoEmoji-Regular.ttf fonts-symbola)

# fontforge's Python module belongs to the system's Python.
find_program(ZARNET_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(ZARNET_FONT_PYTHON)
  execute_process(COMMAND ${ZARNET_FONT_PYTHON} -c "import fontforge" RESULT_VARIABLE zarnet_no_fontforge
                  OUTPUT_QUIET ERROR_QUIET)
endif()
file(GLOB zarnet_prompt_glyphs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/promptfont/glyphs/*.svg)
if(ZARNET_FONT_PYTHON AND NOT zarnet_no_fontforge)
  add_custom_command(OUTPUT ${ZARNET_STAGED_ASSETS}/promptfont/promptfont.ttf
    COMMAND ${ZARNET_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/build_prompt_font.py
            ${CMAKE_SOURCE_DIR}/assets/promptfont/glyphs ${ZARNET_STAGED_ASSETS}/promptfont/promptfont.ttf
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/build_prompt_font.py ${zarnet_prompt_glyphs}
    COMMENT "Building the prompt font from its glyph drawings")
  list(APPEND zarnet_asset_outputs ${ZARNET_STAGED_ASSETS}/promptfont/promptfont.ttf)
else()
  message(WARNING "python3-fontforge is missing (scripts/setup.sh): the prompt font is not built")
endif()

add_custom_target(zarnet_assets ALL DEPENDS ${zarnet_asset_outputs})

function(zarnet_use_assets target)
  get_target_property(dir ${target} BINARY_DIR)
  string(MAKE_C_IDENTIFIER "${dir}" dir_id)
  set(link_target zarnet_assets_link_${dir_id})
  if(NOT TARGET ${link_target})
    # One link per folder, whichever targets share it.
    add_custom_command(OUTPUT ${dir}/assets.linked
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}/assets
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${ZARNET_STAGED_ASSETS} ${dir}/assets
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/assets.linked
      COMMENT "Linking the assets beside ${target}")
    add_custom_target(${link_target} DEPENDS ${dir}/assets.linked)
    add_dependencies(${link_target} zarnet_assets)
  endif()
  add_dependencies(${target} ${link_target})
endfunction()
