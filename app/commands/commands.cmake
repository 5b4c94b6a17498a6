# The settings window's commands, and the third-party notices they answer
# with: written at build time from the licence files of what the program
# links (see third_party_notices.cmake), so the list follows the build.
set(SPRELO_COMMAND_SOURCES
  commands/command_rows.cpp
  commands/flag_commands.cpp
  commands/notices.cpp
  commands/records.cpp
  commands/samples.cpp
  commands/self_test.cpp
  commands/store_commands.cpp
)

# What the program links, one file of each library: Debian's packages on
# Linux; for Windows the installs of scripts/windows-deps, the header-only
# libraries and the compiler's runtime, which the static program carries.
find_file(SPRELO_MINIAUDIO_HEADER miniaudio.h REQUIRED)
find_file(SPRELO_JSON_HEADER nlohmann/json.hpp REQUIRED)
if(WIN32)
  set(notice_probes "${whisper_DIR}" "${SPRELO_ICUUC}" "${CURL_DIR}" "${Ogg_DIR}" "${Opus_DIR}")
  set(runtime_files libstdc++.a libwinpthread.a)
else()
  set(notice_probes ${WHISPER_LINK_LIBRARIES} ${ICU_LINK_LIBRARIES} ${CURL_LINK_LIBRARIES}
                    ${LIBCRYPTO_LINK_LIBRARIES} ${OGG_LINK_LIBRARIES} ${OPUS_LINK_LIBRARIES})
  set(runtime_files libstdc++.so)
endif()
list(APPEND notice_probes "${SPRELO_MINIAUDIO_HEADER}" "${SPRELO_JSON_HEADER}")
foreach(runtime_file IN LISTS runtime_files)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" "-print-file-name=${runtime_file}"
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND notice_probes "${runtime_path}")
endforeach()
# The data compiled into the program, with the licence each ships under.
set(notice_assets
  "Silero voice-activity model|${PROJECT_SOURCE_DIR}/assets/models/LICENSE-silero-vad.txt"
  "whisper.cpp's conversion of the voice-activity model|${PROJECT_SOURCE_DIR}/assets/models/LICENSE-whisper.cpp.txt")

# A probe that is a file is also a dependency: a new library version writes the notices again.
set(notice_inputs "${CMAKE_CURRENT_SOURCE_DIR}/commands/third_party_notices.cmake")
foreach(probe IN LISTS notice_probes)
  if(NOT IS_DIRECTORY "${probe}")
    list(APPEND notice_inputs "${probe}")
  endif()
endforeach()

set(notices_file "${CMAKE_CURRENT_BINARY_DIR}/third_party_notices.md")
set(notices_script "${CMAKE_CURRENT_SOURCE_DIR}/commands/third_party_notices.cmake")
string(REPLACE ";" "$<SEMICOLON>" notice_probes_arg "${notice_probes}")
string(REPLACE ";" "$<SEMICOLON>" notice_prefixes_arg "${SPRELO_WINDOWS_PREFIXES}")
string(REPLACE ";" "$<SEMICOLON>" notice_assets_arg "${notice_assets}")
add_custom_command(
  OUTPUT "${notices_file}"
  COMMAND "${CMAKE_COMMAND}" "-DPROBES=${notice_probes_arg}" "-DPREFIXES=${notice_prefixes_arg}"
          "-DSUMS=${PROJECT_SOURCE_DIR}/../shared/windows-src/SHA256SUMS" "-DASSET_LICENSES=${notice_assets_arg}"
          "-DOUTPUT=${notices_file}" -P "${notices_script}"
  DEPENDS ${notice_inputs}
  COMMENT "Writing the third-party notices"
  VERBATIM)
set_source_files_properties(commands/notices.cpp PROPERTIES OBJECT_DEPENDS "${notices_file}")

# The notices and the sample clips are compiled in with #embed.
function(sprelo_command_embeds target)
  target_compile_options(${target} PRIVATE "--embed-dir=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
