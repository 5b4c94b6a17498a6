# The settings window's commands, and the third-party notices they answer
# with: written at build time from the licence files of what the program
# links, runs and carries and from the model catalog (see
# third_party_notices.cmake), so the document follows the build.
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
# The local language-model server is run, not linked: Debian's on Linux, on
# Windows the install that ships beside the program as llama/llama-server.exe
# (a build without it leaves its row empty).
find_file(SPRELO_MINIAUDIO_HEADER miniaudio.h REQUIRED)
find_file(SPRELO_JSON_HEADER nlohmann/json.hpp REQUIRED)
if(WIN32)
  set(notice_probes "${whisper_DIR}" "${SPRELO_ICUUC}" "${CURL_DIR}" "${Ogg_DIR}" "${Opus_DIR}" "${SPRELO_BROTLIDEC}")
  set(runtime_files libstdc++.a libwinpthread.a)
  set(notice_whisper "${whisper_DIR}")
  set(notice_opus "${Opus_DIR}")
  set(notice_brotli "${SPRELO_BROTLIDEC}")
  set(notice_llama ${SPRELO_WINDOWS_PREFIXES})
  list(FILTER notice_llama INCLUDE REGEX "/llama-[0-9a-f]+-r[0-9]+$")
else()
  set(notice_probes ${WHISPER_LINK_LIBRARIES} ${ICU_LINK_LIBRARIES} ${CURL_LINK_LIBRARIES}
                    ${LIBCRYPTO_LINK_LIBRARIES} ${OGG_LINK_LIBRARIES} ${OPUS_LINK_LIBRARIES} ${BROTLI_LINK_LIBRARIES})
  set(runtime_files libstdc++.so)
  set(notice_whisper ${WHISPER_LINK_LIBRARIES})
  list(FILTER notice_whisper INCLUDE REGEX "/libwhisper[^/]*$")
  set(notice_opus ${OPUS_LINK_LIBRARIES})
  list(FILTER notice_opus INCLUDE REGEX "/libopus[^/]*$")
  set(notice_brotli ${BROTLI_LINK_LIBRARIES})
  list(FILTER notice_brotli INCLUDE REGEX "/libbrotlidec[^/]*$")
  find_program(SPRELO_LLAMA_SERVER_PROGRAM llama-server)
  set(notice_llama "${SPRELO_LLAMA_SERVER_PROGRAM}")
endif()
list(APPEND notice_probes "${SPRELO_MINIAUDIO_HEADER}" "${SPRELO_JSON_HEADER}")
foreach(runtime_file IN LISTS runtime_files)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" "-print-file-name=${runtime_file}"
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND notice_probes "${runtime_path}")
endforeach()
# The synthesiser that spoke the sample clips (scripts/make-samples): it is
# not shipped, but the clips compiled into the program are its speech, so the
# notices name it with the version and licence of the build machine's package.
find_program(SPRELO_ESPEAK_NG espeak-ng REQUIRED)
# The components the About card names first, each by a file of its package:
# name, the file, what it does for the program, and a note (no semicolons:
# these are CMake lists).
set(notice_components
  "whisper.cpp with ggml|${notice_whisper}|speech library with its tensor library: turns speech into text on this computer|linked into the program, runs on the processor"
  "Opus with libogg|${notice_opus}|codec: decodes voice notes in Ogg Opus|linked into the program"
  "Brotli|${notice_brotli}|decompressor: unpacks the settings and manual pages compiled into the program|linked into the program"
  "llama.cpp (llama-server)|${notice_llama}|local language-model server: runs the clean-up model on this computer|a program of its own beside Sprelo on a loopback port (on Windows llama/llama-server.exe)"
  "espeak-ng|${SPRELO_ESPEAK_NG}|speech synthesiser: spoke the sample card's two clips with its Urdu and Arabic voices|not shipped: the clips compiled into the program are its synthetic speech, made for Sprelo with no recording of a person and no speech corpus")
# The data compiled into the program, with the licence each ships under:
# name, version, licence file, role, note.
set(notice_assets
  "Silero voice-activity model|6.2.0|${PROJECT_SOURCE_DIR}/assets/models/LICENSE-silero-vad.txt|voice-activity check before each transcription|compiled into the program"
  "whisper.cpp's conversion of the voice-activity model|as shipped|${PROJECT_SOURCE_DIR}/assets/models/LICENSE-whisper.cpp.txt|the Silero model in ggml's format|compiled into the program"
  "Noto Nastaliq Urdu|Arabic-script subset|${PROJECT_SOURCE_DIR}/ui/fonts/OFL-noto-nastaliq-urdu.txt|the Urdu face of the settings and manual pages|compiled into the program as WOFF2")
# The models the catalog downloads, by the repository each comes from.
set(notice_catalog "${PROJECT_SOURCE_DIR}/core/models/catalog.h")
set(notice_model_licences
  "ggerganov/whisper.cpp|MIT|${PROJECT_SOURCE_DIR}/assets/models/LICENSE-whisper-models.txt"
  "ggml-org/Qwen3-1.7B-GGUF|Apache-2.0|/usr/share/common-licenses/Apache-2.0"
  "ggml-org/Qwen3-4B-GGUF|Apache-2.0|/usr/share/common-licenses/Apache-2.0")

# A probe that is a file is also a dependency: a new library version writes the notices again.
set(notice_inputs "${CMAKE_CURRENT_SOURCE_DIR}/commands/third_party_notices.cmake" "${notice_catalog}"
                  "${PROJECT_SOURCE_DIR}/assets/models/LICENSE-whisper-models.txt")
foreach(probe IN LISTS notice_probes notice_llama SPRELO_ESPEAK_NG)
  if(NOT IS_DIRECTORY "${probe}")
    list(APPEND notice_inputs "${probe}")
  endif()
endforeach()
foreach(asset IN LISTS notice_assets)
  string(REPLACE "|" ";" asset "${asset}")
  list(GET asset 2 licence_file)
  list(APPEND notice_inputs "${licence_file}")
endforeach()

set(notices_file "${CMAKE_CURRENT_BINARY_DIR}/third_party_notices.md")
set(notices_script "${CMAKE_CURRENT_SOURCE_DIR}/commands/third_party_notices.cmake")
# Each list goes to the script as one -D argument.
set(notice_arguments "")
foreach(argument "PROBES|notice_probes" "PREFIXES|SPRELO_WINDOWS_PREFIXES" "COMPONENTS|notice_components"
                 "ASSETS|notice_assets" "MODEL_LICENSES|notice_model_licences")
  string(REPLACE "|" ";" argument "${argument}")
  list(GET argument 0 name)
  list(GET argument 1 list)
  string(REPLACE ";" "$<SEMICOLON>" value "${${list}}")
  list(APPEND notice_arguments "-D${name}=${value}")
endforeach()
add_custom_command(
  OUTPUT "${notices_file}"
  COMMAND "${CMAKE_COMMAND}" ${notice_arguments}
          "-DSUMS=${PROJECT_SOURCE_DIR}/../shared/windows-src/SHA256SUMS" "-DCATALOG=${notice_catalog}"
          "-DOUTPUT=${notices_file}" -P "${notices_script}"
  DEPENDS ${notice_inputs}
  COMMENT "Writing the third-party notices"
  VERBATIM)
set_source_files_properties(commands/notices.cpp PROPERTIES OBJECT_DEPENDS "${notices_file}")

# The notices and the sample clips are compiled in with #embed.
function(sprelo_command_embeds target)
  target_compile_options(${target} PRIVATE "--embed-dir=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
