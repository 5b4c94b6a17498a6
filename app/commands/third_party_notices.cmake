# Writes the third-party notices, a Markdown document with CRLF line
# endings, from the licence files of the libraries the program links: for a
# library built from a pinned archive (a file under one of PREFIXES) every
# file of that install's share/licenses folder, with the archive's name from
# SUMS; for anything else the Debian package that owns the file, its version
# and its copyright file. The program's own embedded assets add their licence
# files (ASSET_LICENSES, "title|file" pairs).
# Usage: cmake -DPROBES=a;b -DPREFIXES=p;q -DSUMS=SHA256SUMS -DASSET_LICENSES=t|f
#              -DOUTPUT=third_party_notices.md -P third_party_notices.cmake

# The short name of a licence text when it is one of the common ones.
function(licence_of_text text out)
  if(text MATCHES "GCC RUNTIME LIBRARY EXCEPTION")
    set(name "GPL-3.0-or-later with the GCC Runtime Library Exception")
  elseif(text MATCHES "UNICODE LICENSE V3")
    set(name "Unicode-3.0")
  elseif(text MATCHES "COPYRIGHT AND PERMISSION NOTICE" AND text MATCHES "Daniel Stenberg")
    set(name "curl")
  elseif(text MATCHES "Permission is hereby granted, free of charge")
    set(name "MIT")
  elseif(text MATCHES "Redistribution and use in source and binary forms" AND text MATCHES "Neither the name")
    set(name "BSD-3-Clause")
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

set(rows "")
set(texts "")
set(seen "")

# One component: its row in the table and its licence text.
macro(add_component name version licence source file)
  file(READ "${file}" licence_text)
  string(APPEND rows "| ${name} | ${version} | ${licence} | ${source} |\n")
  string(APPEND texts "\n### ${name} ${version}\n\nFrom `${source}`:\n\n~~~~text\n${licence_text}\n~~~~\n")
endmacro()

foreach(probe IN LISTS PROBES)
  file(REAL_PATH "${probe}" real)
  set(prefix_found "")
  foreach(prefix IN LISTS PREFIXES)
    file(REAL_PATH "${prefix}" real_prefix)
    string(FIND "${real}" "${real_prefix}/" at)
    if(at EQUAL 0)
      set(prefix_found "${real_prefix}")
    endif()
  endforeach()

  if(prefix_found)
    if(prefix_found IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${prefix_found}")
    # The install folder is "<library>-<first 16 digits of the archive's digest>-r<recipe>".
    get_filename_component(folder "${prefix_found}" NAME)
    string(REGEX MATCH "-([0-9a-f]+)-r[0-9]+$" ignored "${folder}")
    set(digest "${CMAKE_MATCH_1}")
    file(READ "${SUMS}" sums)
    if(NOT sums MATCHES "(^|\n)${digest}[0-9a-f]*  ([^\n]+)")
      message(FATAL_ERROR "no archive with the digest ${digest} in ${SUMS}")
    endif()
    set(archive "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "(\\.orig)?\\.tar\\.[a-z]+$" "" version "${archive}")
    file(GLOB_RECURSE licence_files LIST_DIRECTORIES false "${prefix_found}/share/licenses/*")
    if(NOT licence_files)
      message(FATAL_ERROR "${prefix_found} installs no licence file")
    endif()
    list(SORT licence_files)
    foreach(licence_file IN LISTS licence_files)
      get_filename_component(component_dir "${licence_file}" DIRECTORY)
      get_filename_component(component "${component_dir}" NAME)
      get_filename_component(licence_name "${licence_file}" NAME)
      file(READ "${licence_file}" licence_text)
      licence_of_text("${licence_text}" licence)
      add_component("${component}" "${version}" "${licence}" "${archive}: ${licence_name}" "${licence_file}")
    endforeach()
  else()
    execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR NOT owner MATCHES "^([^:, ]+)")
      message(FATAL_ERROR "no Debian package owns ${real}, so its licence cannot be named")
    endif()
    set(package "${CMAKE_MATCH_1}")
    if(package IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${package}")
    execute_process(COMMAND dpkg-query -W "-f=\${Version}" "${package}" OUTPUT_VARIABLE version)
    set(copyright "/usr/share/doc/${package}/copyright")
    if(NOT EXISTS "${copyright}")
      message(FATAL_ERROR "${package} has no ${copyright}")
    endif()
    file(READ "${copyright}" licence_text)
    licence_of_copyright("${licence_text}" licence)
    add_component("${package}" "${version}" "${licence}" "${copyright}" "${copyright}")
  endif()
endforeach()

foreach(pair IN LISTS ASSET_LICENSES)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 title)
  list(GET pair 1 licence_file)
  file(READ "${licence_file}" licence_text)
  licence_of_text("${licence_text}" licence)
  get_filename_component(licence_name "${licence_file}" NAME)
  add_component("${title}" "as shipped" "${licence}" "assets: ${licence_name}" "${licence_file}")
endforeach()

set(document "# Third-party notices

Sprelo is built from its own code and the open-source components below. The About card shows this document. It is written while the program is built, from the licence files of the libraries that are linked into it and of the data compiled into it, so what you read here cannot drift from the build you run.

## Components

| Component | Version | License | Licence file |
|---|---|---|---|
${rows}
The sample clips of the sample card were synthesised with espeak-ng (its Urdu and Arabic voices) for Sprelo; they are not recordings of people and come from no speech corpus.

## Licence texts
${texts}")
string(REPLACE "\r\n" "\n" document "${document}")
string(REPLACE "\n" "\r\n" document "${document}")
file(WRITE "${OUTPUT}.tmp" "${document}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
