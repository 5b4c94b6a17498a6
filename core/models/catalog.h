#pragma once
// The built-in catalog of the eleven model files the program knows: nine
// whisper speech models and two small language models for the clean-up, with
// their sizes, digests, memory needs and kinds. The catalog is constant data
// in a fixed order (the order of the model list); nothing changes it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace sprelo {

// Size class of a speech model; the order is the size order.
enum class ModelClass : std::uint8_t { Tiny, Base, Small, Medium, LargeTurbo };

inline constexpr std::array<ModelClass, 5> ALL_MODEL_CLASSES = {
    ModelClass::Tiny, ModelClass::Base, ModelClass::Small, ModelClass::Medium, ModelClass::LargeTurbo,
};

// Whether a speech model writes English only or many languages.
enum class LanguageKind : std::uint8_t { EnglishOnly, Multilingual };

// What a model is for.
enum class ModelKind : std::uint8_t { Speech, Cleanup };

struct CatalogEntry {
  std::string_view id;       // used by every command and by "installed.json"
  std::string_view file;     // the file name in a models folder
  std::string_view sha256;   // digest of the complete file, 64 lower-case hex digits
  std::string_view repo;     // "owner/name" on the public model host
  std::uint64_t bytes = 0;   // exact size of the complete file
  std::uint32_t mem_mb = 0;  // memory the loaded model needs, in MB
  std::optional<ModelClass> model_class;      // none for the clean-up models
  std::optional<LanguageKind> language_kind;  // none for the clean-up models
  ModelKind kind = ModelKind::Speech;

  bool is_speech() const { return kind == ModelKind::Speech; }
  bool is_multilingual() const { return language_kind == LanguageKind::Multilingual; }
};

namespace catalog_detail {
inline constexpr std::string_view WHISPER_REPO = "ggerganov/whisper.cpp";
constexpr CatalogEntry speech(std::string_view id, std::string_view file, std::uint64_t bytes, std::uint32_t mem_mb,
                              ModelClass model_class, LanguageKind language_kind, std::string_view sha256) {
  return {id, file, sha256, WHISPER_REPO, bytes, mem_mb, model_class, language_kind, ModelKind::Speech};
}
constexpr CatalogEntry cleanup(std::string_view id, std::string_view file, std::uint64_t bytes, std::uint32_t mem_mb,
                               std::string_view repo, std::string_view sha256) {
  return {id, file, sha256, repo, bytes, mem_mb, std::nullopt, std::nullopt, ModelKind::Cleanup};
}
}  // namespace catalog_detail

// The catalog in its fixed order.
inline constexpr std::array<CatalogEntry, 11> MODEL_CATALOG = {
    catalog_detail::speech("whisper-base-en", "ggml-base.en.bin", 147'964'211, 541, ModelClass::Base,
                           LanguageKind::EnglishOnly,
                           "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002"),
    catalog_detail::speech("whisper-tiny", "ggml-tiny.bin", 77'691'713, 474, ModelClass::Tiny,
                           LanguageKind::Multilingual,
                           "be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21"),
    catalog_detail::speech("whisper-tiny-q5", "ggml-tiny-q5_1.bin", 32'152'673, 431, ModelClass::Tiny,
                           LanguageKind::Multilingual,
                           "818710568da3ca15689e31a743197b520007872ff9576237bda97bd1b469c3d7"),
    catalog_detail::speech("whisper-base", "ggml-base.bin", 147'951'465, 541, ModelClass::Base,
                           LanguageKind::Multilingual,
                           "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"),
    catalog_detail::speech("whisper-base-q5", "ggml-base-q5_1.bin", 59'707'625, 457, ModelClass::Base,
                           LanguageKind::Multilingual,
                           "422f1ae452ade6f30a004d7e5c6a43195e4433bc370bf23fac9cc591f01a8898"),
    catalog_detail::speech("whisper-small", "ggml-small.bin", 487'601'967, 1115, ModelClass::Small,
                           LanguageKind::Multilingual,
                           "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"),
    catalog_detail::speech("whisper-small-q5", "ggml-small-q5_1.bin", 190'085'487, 831, ModelClass::Small,
                           LanguageKind::Multilingual,
                           "ae85e4a935d7a567bd102fe55afc16bb595bdb618e11b2fc7591bc08120411bb"),
    catalog_detail::speech("whisper-medium-q5", "ggml-medium-q5_0.bin", 539'212'467, 1192, ModelClass::Medium,
                           LanguageKind::Multilingual,
                           "19fea4b380c3a618ec4723c3eef2eb785ffba0d0538cf43f8f235e7b3b34220f"),
    catalog_detail::speech("whisper-large-v3-turbo-q5", "ggml-large-v3-turbo-q5_0.bin", 574'041'195, 1800,
                           ModelClass::LargeTurbo, LanguageKind::Multilingual,
                           "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2"),
    catalog_detail::cleanup("qwen3-1.7b-q4", "Qwen3-1.7B-Q4_K_M.gguf", 1'282'439'264, 1973,
                            "ggml-org/Qwen3-1.7B-GGUF",
                            "d2387ca2dbfee2ffabce7120d3770dadca0b293052bc2f0e138fdc940d9bc7b5"),
    catalog_detail::cleanup("qwen3-4b-q4", "Qwen3-4B-Q4_K_M.gguf", 2'497'280'640, 4389, "ggml-org/Qwen3-4B-GGUF",
                            "ab27b9bfa375a178d6cba48f3ad892b94b7739659dcc7aae8058ce0ffed6b328"),
};

// The entry whose id is exactly `id` (case-sensitive), or nullptr.
constexpr const CatalogEntry* catalog_entry(std::string_view id) {
  for (const CatalogEntry& entry : MODEL_CATALOG) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// The entry of an id the program itself names. Evaluated while compiling: an
// id missing from the catalog stops the build with `defect`.
consteval const CatalogEntry& catalogued(std::string_view id, const char* defect) {
  for (const CatalogEntry& entry : MODEL_CATALOG) {
    if (entry.id == id) return entry;
  }
  throw defect;
}

// The text form of a size class: "Tiny", "Base", "Small", "Medium", "LargeTurbo".
std::string_view model_class_name(ModelClass model_class);

// True when the path's last component, read as UTF-8 text, is exactly the
// file name of one of the eight multilingual speech models of the catalog.
// False for every other name (the English-only and clean-up files included),
// for a path without a file name, and for one whose name is not valid text.
bool is_catalog_model_file(const std::filesystem::path& path);

}  // namespace sprelo
