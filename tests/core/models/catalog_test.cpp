#include "core/models/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sprelo {
namespace {

TEST(ModelCatalog, HoldsTheElevenModelsInListOrder) {
  std::vector<std::string_view> ids;
  for (const CatalogEntry& entry : MODEL_CATALOG) ids.push_back(entry.id);
  EXPECT_EQ(ids, (std::vector<std::string_view>{
                     "whisper-base-en", "whisper-tiny", "whisper-tiny-q5", "whisper-base", "whisper-base-q5",
                     "whisper-small", "whisper-small-q5", "whisper-medium-q5", "whisper-large-v3-turbo-q5",
                     "qwen3-1.7b-q4", "qwen3-4b-q4"}));

  for (const CatalogEntry& entry : MODEL_CATALOG) {
    EXPECT_EQ(entry.sha256.size(), 64u) << entry.id;
    const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    EXPECT_TRUE(std::ranges::all_of(entry.sha256, lower_hex)) << entry.id;
    EXPECT_EQ(entry.is_speech(), entry.model_class.has_value()) << entry.id;
    EXPECT_EQ(entry.is_speech(), entry.language_kind.has_value()) << entry.id;
    EXPECT_EQ(entry.is_speech(), entry.repo == "ggerganov/whisper.cpp") << entry.id;
  }
}

TEST(ModelCatalog, EntriesCarryTheirFacts) {
  const CatalogEntry* base_en = catalog_entry("whisper-base-en");
  ASSERT_NE(base_en, nullptr);
  EXPECT_EQ(base_en, &MODEL_CATALOG[0]);
  EXPECT_EQ(base_en->file, "ggml-base.en.bin");
  EXPECT_EQ(base_en->bytes, 147'964'211u);
  EXPECT_EQ(base_en->mem_mb, 541u);
  EXPECT_EQ(base_en->model_class, ModelClass::Base);
  EXPECT_EQ(base_en->language_kind, LanguageKind::EnglishOnly);
  EXPECT_EQ(base_en->sha256, "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002");

  const CatalogEntry* turbo = catalog_entry("whisper-large-v3-turbo-q5");
  ASSERT_NE(turbo, nullptr);
  EXPECT_EQ(turbo->file, "ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(turbo->bytes, 574'041'195u);
  EXPECT_EQ(turbo->mem_mb, 1800u);
  EXPECT_EQ(turbo->model_class, ModelClass::LargeTurbo);
  EXPECT_TRUE(turbo->is_multilingual());

  const CatalogEntry* large_cleanup = catalog_entry("qwen3-4b-q4");
  ASSERT_NE(large_cleanup, nullptr);
  EXPECT_EQ(large_cleanup->kind, ModelKind::Cleanup);
  EXPECT_EQ(large_cleanup->repo, "ggml-org/Qwen3-4B-GGUF");
  EXPECT_EQ(large_cleanup->file, "Qwen3-4B-Q4_K_M.gguf");
  EXPECT_EQ(large_cleanup->bytes, 2'497'280'640u);
  EXPECT_EQ(large_cleanup->mem_mb, 4389u);
  EXPECT_EQ(catalog_entry("qwen3-1.7b-q4")->repo, "ggml-org/Qwen3-1.7B-GGUF");
}

TEST(ModelCatalog, FindsOnlyExactIds) {
  for (const char* other : {"Whisper-Base-En", "ggml-base.en.bin", "", "whisper-base-en ", "whisper"}) {
    EXPECT_EQ(catalog_entry(other), nullptr) << other;
  }
}

TEST(ModelCatalog, ClassNames) {
  const std::pair<ModelClass, std::string_view> cases[] = {
      {ModelClass::Tiny, "Tiny"},     {ModelClass::Base, "Base"},          {ModelClass::Small, "Small"},
      {ModelClass::Medium, "Medium"}, {ModelClass::LargeTurbo, "LargeTurbo"},
  };
  for (const auto& [model_class, name] : cases) EXPECT_EQ(model_class_name(model_class), name);
}

TEST(IsCatalogModelFile, OnlyTheEightMultilingualSpeechFiles) {
  for (const char* yes : {"ggml-tiny.bin", "ggml-base.bin", "ggml-small.bin", "ggml-tiny-q5_1.bin",
                          "ggml-base-q5_1.bin", "ggml-small-q5_1.bin", "ggml-medium-q5_0.bin",
                          "ggml-large-v3-turbo-q5_0.bin", "/some/folder/ggml-small.bin", "models/ggml-tiny.bin"}) {
    EXPECT_TRUE(is_catalog_model_file(yes)) << yes;
  }
  for (const char* no : {"ggml-base.en.bin", "Qwen3-1.7B-Q4_K_M.gguf", "Qwen3-4B-Q4_K_M.gguf", "GGML-TINY.BIN",
                         "ggml-tiny.bin.part", "", "/models/", "ggml-tiny.bin/"}) {
    EXPECT_FALSE(is_catalog_model_file(no)) << no;
  }
#ifndef _WIN32
  // A name that is not UTF-8, which only POSIX file names can be.
  EXPECT_FALSE(is_catalog_model_file("ggml-tiny\xFF.bin"));
#endif
}

}  // namespace
}  // namespace sprelo
