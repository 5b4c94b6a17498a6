# The front-end files of ui/, compressed with Brotli and compiled into the
# program (app/web/assets.h). The list is the asset table: a file of ui/ that
# is not named here is not served.
set(SPRELO_UI_ASSETS
  index.html
  app.js
  settings/common.js
  settings/state.js
  settings/frame.js
  settings/firstrun.js
  settings/models.js
  settings/endpoints.js
  settings/selftest_samples.js
  settings/preferences.js
  settings/history.js
  settings/language.js
  i18n.js
  i18n/en.json
  i18n/es.json
  i18n/fr.json
  i18n/ar.json
  i18n/qps.json
  manual.html
  manual.js
  fonts/noto-nastaliq-urdu-arabic-400-normal.woff2
  fonts/OFL-noto-nastaliq-urdu.txt
)
find_program(SPRELO_BROTLI brotli REQUIRED)
set(ui_asset_entries "")
set(ui_asset_streams "")
foreach(asset IN LISTS SPRELO_UI_ASSETS)
  set(stream "${CMAKE_CURRENT_BINARY_DIR}/ui/${asset}.br")
  get_filename_component(stream_dir "${stream}" DIRECTORY)
  add_custom_command(
    OUTPUT "${stream}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${stream_dir}"
    COMMAND "${SPRELO_BROTLI}" --best --force "--output=${stream}" "${PROJECT_SOURCE_DIR}/ui/${asset}"
    DEPENDS "${PROJECT_SOURCE_DIR}/ui/${asset}"
    COMMENT "Compressing ui/${asset}"
    VERBATIM
  )
  list(APPEND ui_asset_entries "/${asset}|${stream}")
  list(APPEND ui_asset_streams "${stream}")
endforeach()
set(ui_assets_source "${CMAKE_CURRENT_BINARY_DIR}/ui_assets.cpp")
string(JOIN "," ui_asset_entries_arg ${ui_asset_entries})
add_custom_command(
  OUTPUT "${ui_assets_source}"
  COMMAND "${CMAKE_COMMAND}" "-DENTRIES=${ui_asset_entries_arg}" "-DOUTPUT=${ui_assets_source}"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/web/embed_assets.cmake"
  DEPENDS ${ui_asset_streams} "${CMAKE_CURRENT_SOURCE_DIR}/web/embed_assets.cmake"
  COMMENT "Embedding the front-end files"
  VERBATIM
)
