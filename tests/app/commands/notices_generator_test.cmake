# The notices generator on an install of llama.cpp like the one the Windows
# build ships: each of its licence files is a row named from the archive's
# known file set, the local server's component row takes the archive's
# version, and the count line counts the rows; a GPL text that quotes a
# permissive file licence is named GPL. Without the install the server's
# row says so and the document is still written; an install whose licence
# files differ from the known set stops the generator.
# Usage: cmake -DGENERATOR=third_party_notices.cmake -DCATALOG=catalog.h
#              -DSOURCE=<repository> -DWORK=<scratch folder> -P notices_generator_test.cmake

file(REMOVE_RECURSE "${WORK}")
set(digest "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")
file(WRITE "${WORK}/SHA256SUMS" "${digest}  llama.cpp-0.9.0.tar.xz\n")
set(prefix "${WORK}/llama-0123456789abcdef-r1")
set(licences "${prefix}/share/licenses/llama.cpp")
set(mit "MIT License\n\nPermission is hereby granted, free of charge, to any person\n")
foreach(file LICENSE licenses/LICENSE-jsonhpp vendor/cpp-httplib/LICENSE vendor/hash/rotate-bits/LICENSE.md
             vendor/hash/xxhash/LICENSE)
  file(WRITE "${licences}/${file}" "${mit}")
endforeach()
file(WRITE "${licences}/vendor/hash/sha256/LICENSE" "2010-06-11 : Igor Pavlov : Public domain\n")
# A free-form licence text as a GPL package's copyright file has it: a file
# under a permissive licence first, then the GPL of the rest.
file(WRITE "${WORK}/gpl-with-a-bsd-file.txt"
     "getopt.c:\n  Redistribution and use in source and binary forms, with or without\n  modification, are permitted.\n\n"
     "The rest:\n  it under the terms of the GNU General Public License as published by\n"
     "  the Free Software Foundation; either version 3 of the License, or\n  (at your option) any later version.\n")

# Runs the generator with the server's component probing `probe`; gives its
# result and the document.
function(generate probe result_out document_out)
  set(output "${WORK}/notices.md")
  file(REMOVE "${output}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DPROBES=" "-DPREFIXES=${prefix}" "-DSUMS=${WORK}/SHA256SUMS"
            "-DCOMPONENTS=llama.cpp (llama-server)|${probe}|local language-model server|beside the program"
            "-DASSETS=Silero voice-activity model|6.2.0|${SOURCE}/assets/models/LICENSE-silero-vad.txt|vad|in;A synthesiser|1.0|${WORK}/gpl-with-a-bsd-file.txt|spoke the clips|not shipped"
            "-DCATALOG=${CATALOG}"
            "-DMODEL_LICENSES=ggerganov/whisper.cpp|MIT|${SOURCE}/assets/models/LICENSE-whisper-models.txt;ggml-org/Qwen3-1.7B-GGUF|Apache-2.0|/usr/share/common-licenses/Apache-2.0;ggml-org/Qwen3-4B-GGUF|Apache-2.0|/usr/share/common-licenses/Apache-2.0"
            "-DOUTPUT=${output}" -P "${GENERATOR}"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  set(document "")
  if(EXISTS "${output}")
    file(READ "${output}" document)
    string(REPLACE "\r\n" "\n" document "${document}")
  endif()
  # CMake wraps the lines of its error messages.
  string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
  set(${result_out} "${result}" PARENT_SCOPE)
  set(${document_out} "${document}\n${errors}" PARENT_SCOPE)
endfunction()

function(expect document text)
  string(FIND "${document}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the notices lack \"${text}\":\n${document}")
  endif()
endfunction()

generate("${prefix}" result document)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed with the llama.cpp install:\n${document}")
endif()
expect("${document}" "| llama.cpp (llama-server) | llama.cpp-0.9.0 | MIT | local language-model server | beside the program |")
foreach(row "llama.cpp | llama.cpp-0.9.0 | MIT | https://github.com/ggml-org/llama.cpp"
            "nlohmann/json, in llama.cpp | llama.cpp-0.9.0 | MIT | vendored in llama.cpp"
            "cpp-httplib, in llama.cpp | llama.cpp-0.9.0 | MIT"
            "rotate-bits, in llama.cpp | llama.cpp-0.9.0 | MIT"
            "sha256, in llama.cpp | llama.cpp-0.9.0 | public domain"
            "xxHash, in llama.cpp | llama.cpp-0.9.0 | MIT")
  expect("${document}" "\n| ${row}")
endforeach()
expect("${document}" "\n6 packages make up this build; 1 of them have a licence that needs a human look.\n")
expect("${document}" "\n| sha256, in llama.cpp | llama.cpp-0.9.0 | a public-domain dedication")
expect("${document}" "\n### xxHash, in llama.cpp llama.cpp-0.9.0\n\nFrom `llama.cpp-0.9.0.tar.xz: vendor/hash/xxhash/LICENSE`:")
expect("${document}" "\n| ggml-large-v3-turbo-q5_0.bin | catalog id whisper-large-v3-turbo-q5 | MIT |")
expect("${document}" "\n| A synthesiser | 1.0 | GPL-3.0-or-later | spoke the clips | not shipped |")
expect("${document}" "\n| Qwen3-4B-Q4_K_M.gguf | catalog id qwen3-4b-q4 | Apache-2.0 |")

generate("${WORK}/no-llama-here" result document)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed without the llama.cpp install:\n${document}")
endif()
expect("${document}" "| llama.cpp (llama-server) | not in this build | — |")
expect("${document}" "\n0 packages make up this build; 0 of them")

file(WRITE "${licences}/vendor/stb/LICENSE" "${mit}")
generate("${prefix}" result document)
if(result EQUAL 0)
  message(FATAL_ERROR "an unknown licence file of llama.cpp went through unnamed")
endif()
expect("${document}" "llama.cpp's licence file vendor/stb/LICENSE has no row in the notices")
file(REMOVE "${licences}/vendor/stb/LICENSE" "${licences}/vendor/hash/xxhash/LICENSE")
generate("${prefix}" result document)
if(result EQUAL 0)
  message(FATAL_ERROR "a missing licence file of llama.cpp went unnoticed")
endif()
expect("${document}" "lacks llama.cpp's licence file vendor/hash/xxhash/LICENSE")
