# The libraries Sprelo is built on, as the same targets on both systems:
# Debian's packages on Linux, the MinGW-w64 builds of scripts/windows-deps
# for Windows (found through the toolchain's SPRELO_WINDOWS_PREFIXES).
#   sprelo::whisper  whisper.cpp with ggml
#   sprelo::icu      ICU's common library (the Unicode facade)
#   sprelo::curl     libcurl (the HTTP facade)
#   sprelo::sha256   the system's SHA-256 (OpenSSL's libcrypto; CNG on Windows)
#   sprelo::ogg, sprelo::opus   Ogg Opus voice notes
#   sprelo::brotli   Brotli's decoder (the embedded front-end files)
#   nlohmann_json::nlohmann_json, Threads::Threads
# and, for the tests, sprelo::httplib (loopback servers) and GTest::gtest.

function(sprelo_alias name)
  add_library(sprelo::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(sprelo::${name} INTERFACE ${ARGN})
endfunction()

find_package(Threads REQUIRED)

if(WIN32)
  find_package(whisper CONFIG REQUIRED)
  sprelo_alias(whisper whisper)

  find_library(SPRELO_ICUUC icuuc REQUIRED)
  find_path(SPRELO_ICU_INCLUDE unicode/uchar.h REQUIRED)
  add_library(sprelo::icu STATIC IMPORTED GLOBAL)
  set_target_properties(sprelo::icu PROPERTIES IMPORTED_LOCATION "${SPRELO_ICUUC}"
                        INTERFACE_INCLUDE_DIRECTORIES "${SPRELO_ICU_INCLUDE}"
                        INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION)

  find_package(CURL CONFIG REQUIRED)
  sprelo_alias(curl CURL::libcurl)

  sprelo_alias(sha256 bcrypt)

  find_package(Ogg CONFIG REQUIRED)
  sprelo_alias(ogg Ogg::ogg)
  find_package(Opus CONFIG REQUIRED)
  sprelo_alias(opus Opus::opus)

  # Static archives only: the decoder needs the common part after it.
  find_library(SPRELO_BROTLIDEC brotlidec REQUIRED)
  find_library(SPRELO_BROTLICOMMON brotlicommon REQUIRED)
  find_path(SPRELO_BROTLI_INCLUDE brotli/decode.h REQUIRED)
  add_library(sprelo::brotli INTERFACE IMPORTED GLOBAL)
  set_target_properties(sprelo::brotli PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${SPRELO_BROTLI_INCLUDE}"
                        INTERFACE_LINK_LIBRARIES "${SPRELO_BROTLIDEC};${SPRELO_BROTLICOMMON}")

  # Header-only: seen through the folder of links scripts/windows-deps makes.
  find_path(SPRELO_JSON_INCLUDE nlohmann/json.hpp REQUIRED)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${SPRELO_JSON_INCLUDE}")

  if(SPRELO_BUILD_TESTS)
    find_path(SPRELO_HTTPLIB_INCLUDE httplib.h REQUIRED)
    add_library(sprelo::httplib INTERFACE IMPORTED GLOBAL)
    set_target_properties(sprelo::httplib PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${SPRELO_HTTPLIB_INCLUDE}"
                          INTERFACE_LINK_LIBRARIES "ws2_32;crypt32")
    find_package(GTest CONFIG REQUIRED)
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WHISPER REQUIRED IMPORTED_TARGET whisper ggml)
  sprelo_alias(whisper PkgConfig::WHISPER)
  pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
  sprelo_alias(icu PkgConfig::ICU)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  sprelo_alias(curl PkgConfig::CURL)
  pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
  sprelo_alias(sha256 PkgConfig::LIBCRYPTO)
  pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
  sprelo_alias(ogg PkgConfig::OGG)
  pkg_check_modules(OPUS REQUIRED IMPORTED_TARGET opus)
  sprelo_alias(opus PkgConfig::OPUS)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
  sprelo_alias(brotli PkgConfig::BROTLI)
  find_package(nlohmann_json 3 REQUIRED)

  if(SPRELO_BUILD_TESTS)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    sprelo_alias(httplib PkgConfig::HTTPLIB)
    find_package(GTest REQUIRED)
  endif()
endif()
