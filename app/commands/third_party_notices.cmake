# Writes the third-party notices, a Markdown document with CRLF line endings:
# a table of the components the program is made of, ships, runs or downloads
# (Component, Version, License, Role, Notes), the licence texts, and an
# inventory of every package of the build with a count line, the packages
# whose licence needs a human look and the full list.
#
# Packages come from PROBES, files or folders of what the program links or
# ships: one under an install folder of PREFIXES is a library built from a
# pinned archive (every file of that install's share/licenses folder is a
# package, versioned by the archive's name from SUMS); anything else is the
# Debian package that owns it, with its version and copyright file.
# COMPONENTS ("name|probe|role|notes") take version and licence from the
# package of their probe; a probe that is not there is a component this build
# leaves out. ASSETS ("name|version|licence file|role|notes") are data the
# program carries. The models come from the catalog (CATALOG, the header that
# holds it), each with the licence its model repository is published under
# (MODEL_LICENSES, "repository|licence|licence file").
# Usage: cmake -DPROBES=... -DPREFIXES=... -DSUMS=SHA256SUMS -DCOMPONENTS=...
#              -DASSETS=... -DCATALOG=catalog.h -DMODEL_LICENSES=...
#              -DOUTPUT=third_party_notices.md -P third_party_notices.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)

# The short name of a licence text when it is one of the common ones.
function(licence_of_text text out)
  if(text MATCHES "GCC RUNTIME LIBRARY EXCEPTION")
    set(name "GPL-3.0-or-later with the GCC Runtime Library Exception")
  elseif(text MATCHES "UNICODE LICENSE V3")
    set(name "Unicode-3.0")
  elseif(text MATCHES "COPYRIGHT AND PERMISSION NOTICE" AND text MATCHES "Daniel Stenberg")
    set(name "curl")
  elseif(text MATCHES "SIL Open Font License, Version 1.1" OR text MATCHES "SIL OPEN FONT LICENSE")
    set(name "OFL-1.1")
  elseif(text MATCHES "Apache License" AND text MATCHES "Version 2.0")
    set(name "Apache-2.0")
  elseif(text MATCHES "GNU General Public License" AND
         text MATCHES "version 3 of the License, or[ \t\n]+\\(at your option\\) any later version")
    # Before the permissive ones: a GPL package's text often quotes the
    # licences of a few files it holds besides.
    set(name "GPL-3.0-or-later")
  elseif(text MATCHES "Permission is hereby granted, free of charge")
    set(name "MIT")
  elseif(text MATCHES "Redistribution and use in source and binary forms" AND text MATCHES "Neither the name")
    set(name "BSD-3-Clause")
  elseif(text MATCHES "Redistribution and use in source and binary forms")
    set(name "BSD-2-Clause")
  elseif(text MATCHES "[Pp]ublic [Dd]omain")
    set(name "public domain")
  else()
    set(name "see the text below")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The licence of a Debian copyright file: in the machine-readable format the
# field of its "Files: *" paragraph, or failing that its first licence field;
# in free form, the common licence its text holds.
function(licence_of_copyright text out)
  if(NOT text MATCHES "^Format: ")
    licence_of_text("${text}" name)
  elseif(text MATCHES "\nFiles: \\*[^\n]*\n([^\n]+\n)*License: ([^\n]+)")
    set(name "${CMAKE_MATCH_2}")
  elseif(text MATCHES "\nLicense: ([^\n]+)")
    set(name "${CMAKE_MATCH_1}")
  else()
    licence_of_text("${text}" name)
  endif()
  string(STRIP "${name}" name)
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# What a person should check about a licence before the program ships under
# it; empty when nothing.
function(look_at_licence licence out)
  set(look "")
  if(licence STREQUAL "see the text below")
    set(look "the licence was not recognised from its text: read it")
  elseif(licence MATCHES "GPL")
    set(look "a copyleft licence: check that its terms or exception allow the way the program uses the package")
  elseif(licence STREQUAL "public domain")
    set(look "a public-domain dedication rather than a licence: check that it holds where the program is shipped")
  endif()
  set(${out} "${look}" PARENT_SCOPE)
endfunction()

# The licence files of llama.cpp's source archive, by their path in its
# licence folder: the row each one is, and where its code comes from. The
# archive's own licence names the server; the others are code it vendors.
set(LLAMA_LICENCE_ROWS
  "LICENSE|llama.cpp|https://github.com/ggml-org/llama.cpp"
  "licenses/LICENSE-jsonhpp|nlohmann/json, in llama.cpp|vendored in llama.cpp"
  "vendor/cpp-httplib/LICENSE|cpp-httplib, in llama.cpp|vendored in llama.cpp: vendor/cpp-httplib"
  "vendor/hash/rotate-bits/LICENSE.md|rotate-bits, in llama.cpp|vendored in llama.cpp: vendor/hash/rotate-bits"
  "vendor/hash/sha256/LICENSE|sha256, in llama.cpp|vendored in llama.cpp: vendor/hash/sha256"
  "vendor/hash/xxhash/LICENSE|xxHash, in llama.cpp|vendored in llama.cpp: vendor/hash/xxhash")
# Where the other pinned libraries come from, by their licence folder.
set(PINNED_REPOSITORIES
  "whisper.cpp|https://github.com/ggml-org/whisper.cpp"
  "icu|https://github.com/unicode-org/icu"
  "curl|https://github.com/curl/curl"
  "opus|https://gitlab.xiph.org/xiph/opus"
  "ogg|https://gitlab.xiph.org/xiph/ogg"
  "brotli|https://github.com/google/brotli")

# Table cells hold no bar and no line break.
function(cell text out)
  string(REPLACE "|" "\\|" text "${text}")
  string(REPLACE "\n" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# --- Packages ---------------------------------------------------------------

set(package_count 0)
set(seen "")

# One package of the inventory, with the file of its licence text; `origin`
# says where that text comes from. Sets `package` to its number.
macro(add_package name version licence repository origin file)
  math(EXPR package_count "${package_count} + 1")
  set(package "${package_count}")
  set(package_${package}_name "${name}")
  set(package_${package}_version "${version}")
  set(package_${package}_licence "${licence}")
  set(package_${package}_repository "${repository}")
  set(package_${package}_origin "${origin}")
  set(package_${package}_file "${file}")
endmacro()

# The packages of one pinned install: one per licence file.
function(add_pinned_packages prefix first_out)
  # The install folder is "<library>-<first 16 digits of the archive's digest>-r<recipe>".
  get_filename_component(folder "${prefix}" NAME)
  string(REGEX MATCH "-([0-9a-f]+)-r[0-9]+$" ignored "${folder}")
  set(digest "${CMAKE_MATCH_1}")
  file(READ "${SUMS}" sums)
  if(NOT sums MATCHES "(^|\n)${digest}[0-9a-f]*  ([^\n]+)")
    message(FATAL_ERROR "no archive with the digest ${digest} in ${SUMS}")
  endif()
  set(archive "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "(\\.orig)?\\.tar\\.[a-z]+$" "" version "${archive}")
  set(licences "${prefix}/share/licenses")
  file(GLOB_RECURSE licence_files LIST_DIRECTORIES false RELATIVE "${licences}" "${licences}/*")
  if(NOT licence_files)
    message(FATAL_ERROR "${prefix} installs no licence file")
  endif()
  list(SORT licence_files)
  set(first "")
  set(llama_files "")
  foreach(relative IN LISTS licence_files)
    # "<library>/<path inside its licence folder>"
    string(FIND "${relative}" "/" slash)
    string(SUBSTRING "${relative}" 0 ${slash} library)
    math(EXPR inside_start "${slash} + 1")
    string(SUBSTRING "${relative}" ${inside_start} -1 inside)
    file(READ "${licences}/${relative}" licence_text)
    licence_of_text("${licence_text}" licence)
    if(library STREQUAL "llama.cpp")
      # Named from the archive's known licence files, so a new one is looked at before it ships.
      set(row "")
      foreach(known IN LISTS LLAMA_LICENCE_ROWS)
        string(REPLACE "|" ";" known "${known}")
        list(GET known 0 known_path)
        if(known_path STREQUAL inside)
          list(GET known 1 name)
          list(GET known 2 repository)
          set(row "${name}")
        endif()
      endforeach()
      if(NOT row)
        message(FATAL_ERROR "llama.cpp's licence file ${inside} has no row in the notices; name it in LLAMA_LICENCE_ROWS")
      endif()
      list(APPEND llama_files "${inside}")
    else()
      set(name "${library}")
      set(repository "${archive}")
      foreach(known IN LISTS PINNED_REPOSITORIES)
        if(known MATCHES "^${library}\\|(.*)$")
          set(repository "${CMAKE_MATCH_1}")
        endif()
      endforeach()
    endif()
    add_package("${name}" "${version}" "${licence}" "${repository}" "${archive}: ${inside}"
                "${licences}/${relative}")
    if(NOT first)
      set(first "${package}")
    endif()
  endforeach()
  if(llama_files)
    foreach(known IN LISTS LLAMA_LICENCE_ROWS)
      string(REGEX MATCH "^[^|]+" known_path "${known}")
      if(NOT known_path IN_LIST llama_files)
        message(FATAL_ERROR "${prefix} lacks llama.cpp's licence file ${known_path}")
      endif()
    endforeach()
  endif()
  # A function's variables are its own: hand the packages back.
  foreach(number RANGE 1 ${package_count})
    foreach(field name version licence repository origin file)
      set(package_${number}_${field} "${package_${number}_${field}}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(package_count "${package_count}" PARENT_SCOPE)
  set(${first_out} "${first}" PARENT_SCOPE)
endfunction()

# The package a probe belongs to, added when it is new; `found` is its number
# (the first of a pinned install's), or empty for a probe that is not there.
macro(resolve_probe probe)
  set(found "")
  if(NOT "${probe}" STREQUAL "" AND EXISTS "${probe}")
    file(REAL_PATH "${probe}" real)
    set(prefix_found "")
    foreach(prefix IN LISTS PREFIXES)
      if(EXISTS "${prefix}")
        file(REAL_PATH "${prefix}" real_prefix)
        string(FIND "${real}/" "${real_prefix}/" at)
        if(at EQUAL 0)
          set(prefix_found "${real_prefix}")
        endif()
      endif()
    endforeach()
    if(prefix_found)
      set(key "${prefix_found}")
    else()
      execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(failed OR NOT owner MATCHES "^([^:, ]+)")
        message(FATAL_ERROR "no Debian package owns ${real}, so its licence cannot be named")
      endif()
      set(key "${CMAKE_MATCH_1}")
    endif()
    if(DEFINED package_of_${key})
      set(found "${package_of_${key}}")
    elseif(prefix_found)
      add_pinned_packages("${prefix_found}" found)
    else()
      execute_process(COMMAND dpkg-query -W "-f=\${Version}" "${key}" OUTPUT_VARIABLE version)
      execute_process(COMMAND dpkg-query -W "-f=\${Homepage}" "${key}" OUTPUT_VARIABLE homepage)
      if(NOT homepage)
        set(homepage "Debian package ${key}")
      endif()
      set(copyright "/usr/share/doc/${key}/copyright")
      if(NOT EXISTS "${copyright}")
        message(FATAL_ERROR "${key} has no ${copyright}")
      endif()
      file(READ "${copyright}" licence_text)
      licence_of_copyright("${licence_text}" licence)
      add_package("${key}" "${version}" "${licence}" "${homepage}" "${copyright}" "${copyright}")
      set(found "${package}")
    endif()
    set(package_of_${key} "${found}")
  endif()
endmacro()

foreach(probe IN LISTS PROBES)
  resolve_probe("${probe}")
endforeach()

# --- Components ---------------------------------------------------------------

set(component_rows "")
set(texts "")
set(text_files "")

# A licence text once, under its heading.
macro(add_text heading origin path)
  if(NOT "${path}" IN_LIST text_files)
    list(APPEND text_files "${path}")
    file(READ "${path}" licence_text)
    string(APPEND texts "\n### ${heading}\n\nFrom `${origin}`:\n\n~~~~text\n${licence_text}\n~~~~\n")
  endif()
endmacro()

macro(add_component_row name version licence role notes)
  set(columns "")
  foreach(value "${name}" "${version}" "${licence}" "${role}" "${notes}")
    cell("${value}" value)
    string(APPEND columns " ${value} |")
  endforeach()
  string(APPEND component_rows "|${columns}\n")
endmacro()

foreach(component IN LISTS COMPONENTS)
  string(REPLACE "|" ";" component "${component}")
  list(GET component 0 name)
  list(GET component 1 probe)
  list(GET component 2 role)
  list(GET component 3 notes)
  resolve_probe("${probe}")
  if(found)
    add_component_row("${name}" "${package_${found}_version}" "${package_${found}_licence}" "${role}" "${notes}")
  else()
    add_component_row("${name}" "not in this build" "—" "${role}" "${notes}")
  endif()
endforeach()

foreach(asset IN LISTS ASSETS)
  string(REPLACE "|" ";" asset "${asset}")
  list(GET asset 0 name)
  list(GET asset 1 version)
  list(GET asset 2 licence_file)
  list(GET asset 3 role)
  list(GET asset 4 notes)
  file(READ "${licence_file}" licence_text)
  licence_of_text("${licence_text}" licence)
  add_component_row("${name}" "${version}" "${licence}" "${role}" "${notes}")
  get_filename_component(licence_name "${licence_file}" NAME)
  add_text("${name}" "${licence_name}" "${licence_file}")
endforeach()

# The catalog's models: "speech(id, file, ..." and "cleanup(id, file, bytes, memory, repository, ...".
file(READ "${CATALOG}" catalog)
string(REGEX REPLACE "[ \n]+" " " catalog "${catalog}")
if(NOT catalog MATCHES "WHISPER_REPO = \"([^\"]+)\"")
  message(FATAL_ERROR "${CATALOG} names no repository of the speech models")
endif()
set(whisper_repository "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "(speech|cleanup)\\(\"[^\"]+\", \"[^\"]+\"(, [^,\"]+, [^,\"]+, \"[^\"]+\")?" models "${catalog}")
if(NOT models)
  message(FATAL_ERROR "no model found in ${CATALOG}")
endif()
foreach(model IN LISTS models)
  string(REGEX MATCH "^(speech|cleanup)\\(\"([^\"]+)\", \"([^\"]+)\"" ignored "${model}")
  set(kind "${CMAKE_MATCH_1}")
  set(id "${CMAKE_MATCH_2}")
  set(file_name "${CMAKE_MATCH_3}")
  if(kind STREQUAL "speech")
    set(repository "${whisper_repository}")
    set(role "speech model, downloaded when the user chooses it")
  else()
    string(REGEX MATCH "\"([^\"]+)\"$" ignored "${model}")
    set(repository "${CMAKE_MATCH_1}")
    set(role "clean-up model for the local language-model server, downloaded when the user chooses it")
  endif()
  set(licence "")
  foreach(known IN LISTS MODEL_LICENSES)
    string(REPLACE "|" ";" known "${known}")
    list(GET known 0 known_repository)
    if(known_repository STREQUAL repository)
      list(GET known 1 licence)
      list(GET known 2 licence_file)
    endif()
  endforeach()
  if(NOT licence)
    message(FATAL_ERROR "the catalog's model ${id} comes from ${repository}, whose licence the notices do not know")
  endif()
  add_component_row("${file_name}" "catalog id ${id}" "${licence}" "${role}"
                    "from the repository ${repository} on the model host; checked against its SHA-256 digest")
  get_filename_component(licence_name "${licence_file}" NAME)
  add_text("Models under ${licence}" "${licence_name}" "${licence_file}")
endforeach()

# --- Inventory ----------------------------------------------------------------

set(look_rows "")
set(look_count 0)
set(inventory_rows "")
set(numbers "")
if(package_count GREATER 0)
  foreach(number RANGE 1 ${package_count})
    list(APPEND numbers ${number})
  endforeach()
endif()
foreach(number IN LISTS numbers)
  set(name "${package_${number}_name}")
  set(version "${package_${number}_version}")
  set(licence "${package_${number}_licence}")
  cell("${package_${number}_repository}" repository)
  cell("${licence}" licence_cell)
  string(APPEND inventory_rows "| ${name} | ${version} | ${licence_cell} | ${repository} |\n")
  look_at_licence("${licence}" look)
  if(look)
    math(EXPR look_count "${look_count} + 1")
    string(APPEND look_rows "| ${name} | ${version} | ${look} |\n")
  endif()
  add_text("${name} ${version}" "${package_${number}_origin}" "${package_${number}_file}")
endforeach()
if(NOT look_rows)
  set(look_rows "| (none) | | |\n")
endif()

set(document "# Third-party notices

Sprelo is built from its own code and the open-source components below. The About card shows this document. It is written while the program is built, from the licence files of what is linked into it, shipped beside it and compiled into it, and from its model catalog, so what you read here cannot drift from the build you run.

## Components

| Component | Version | License | Role | Notes |
|---|---|---|---|---|
${component_rows}
The sample clips of the sample card were synthesised with espeak-ng (its Urdu and Arabic voices) for Sprelo; they are not recordings of people and come from no speech corpus.

## Licence texts
${texts}
## Package inventory

${package_count} packages make up this build; ${look_count} of them have a licence that needs a human look.

### Licences to look at

| Package | Version | What to look at |
|---|---|---|
${look_rows}
### All packages

| Package | Version | License | Repository |
|---|---|---|---|
${inventory_rows}")
string(REPLACE "\r\n" "\n" document "${document}")
string(REPLACE "\n" "\r\n" document "${document}")
file(WRITE "${OUTPUT}.tmp" "${document}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
