// The self-test and sample commands, and the sample decode with the real
// whisper library and the shared test models.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include "app/commands/samples.h"
#include "app/commands/self_test.h"
#include "core/speech/wav.h"
#include "core/store/runtime_services.h"
#include "tests/app/commands/command_rig.h"
#include "tests/support/assets.h"

namespace sprelo {
namespace {

using testing::CommandRig;
using testing::IpcAnswer;
using testing::asset_path;
using testing::rejected;
using testing::resolved;

using SelfTestCommands = CommandRig;
using SampleCommands = CommandRig;

// The model without weights decodes every clip to an empty text.
constexpr std::string_view EMPTY_MULTILINGUAL = "models/for-tests-ggml-tiny.bin";
constexpr std::string_view EMPTY_ENGLISH_ONLY = "models/for-tests-ggml-tiny.en.bin";
// A multilingual catalog file that Auto tries on the office machine.
constexpr std::string_view LADDER_MODEL = "ggml-base-q5_1.bin";

std::vector<std::uint8_t> from_base64(std::string_view text) {
  constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = (bits << 6) | static_cast<std::uint32_t>(ALPHABET.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>((bits >> count) & 0xff));
    }
  }
  return bytes;
}

TEST_F(SelfTestCommands, SentencesFollowThePrimaryLanguageWithEnglishForTheRest) {
  const std::string english =
      R"(["The weather is lovely today","I will go to the market this evening","Please call me back tomorrow"])";
  EXPECT_EQ(call("self_test_sentences"), resolved(R"({"code":"en","sentences":)" + english + "}"))
      << "no language set yet";
  set_session_languages("bn", std::nullopt);
  EXPECT_EQ(call("self_test_sentences"), resolved(R"({"code":"bn","sentences":)" + english + "}"));
  set_session_languages("ur", "en");
  EXPECT_EQ(call("self_test_sentences"),
            resolved(R"({"code":"ur","sentences":["آج موسم بہت اچھا ہے","میں شام کو بازار جاؤں گا","براہ کرم مجھے کل فون کریں"]})"));
}

TEST_F(SelfTestCommands, TheScoreCountsExpectedWordsHeardRight) {
  const struct {
    const char* heard;
    const char* answer;
  } cases[] = {
      {"Please call me back tomorrow", R"({"matched":5,"total":5})"},
      {"", R"({"matched":0,"total":5})"},
      {"Please do call me back tomorrow", R"({"matched":5,"total":5})"},
      {"Please call me tomorrow", R"({"matched":4,"total":5})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    EXPECT_EQ(call("self_test_score", std::format(R"({{"expected":"Please call me back tomorrow","heard":"{}"}})", c.heard)),
              resolved(c.answer));
  }
  EXPECT_FALSE(call("self_test_score", R"({"expected":"a"})").ok);
}

// The score compares every word with every word: a text of any length from
// the page would hold the main thread, so the texts are bounded first.
TEST_F(SelfTestCommands, TextsLongerThanTheLimitAreRefused) {
  const std::size_t limit = self_test_text_limit();
  const auto score = [this](std::string_view expected, std::string_view heard) {
    return call("self_test_score", std::format(R"({{"expected":"{}","heard":"{}"}})", expected, heard));
  };
  std::string at_limit = "Please call me back tomorrow";
  while (at_limit.size() + 3 <= limit) at_limit += " ok";
  at_limit.resize(limit, 'k');
  EXPECT_EQ(score("Please call me back tomorrow", at_limit), resolved(R"({"matched":5,"total":5})"));
  EXPECT_TRUE(score(at_limit, "Please").ok);

  const IpcAnswer refused = rejected(std::format("a self-test text can hold at most {} bytes", limit));
  std::string many_words;
  for (int i = 0; i < 20000; ++i) many_words += "word ";
  EXPECT_EQ(score("Please call me back tomorrow", at_limit + "k"), refused);
  EXPECT_EQ(score("Please call me back tomorrow", many_words), refused);
  EXPECT_EQ(score(many_words, "Please call me back tomorrow"), refused);
}

TEST(SampleClips, AreUrduThenArabicSixteenKilohertzMonoWithTheirTexts) {
  const struct {
    std::string_view code;
    std::size_t words;
  } expected[] = {{"ur", 16}, {"ar", 8}};
  ASSERT_EQ(sample_clips().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const SampleClip& clip = sample_clips()[i];
    SCOPED_TRACE(clip.code);
    EXPECT_EQ(clip.code, expected[i].code);
    EXPECT_EQ(std::ranges::count(clip.said, ' ') + 1, static_cast<std::ptrdiff_t>(expected[i].words));
    const auto audio = read_wav(clip.wav);
    ASSERT_TRUE(audio) << audio.error();
    EXPECT_EQ(audio->channels, 1);
    EXPECT_EQ(audio->sample_rate, 16000u);
    const double seconds = static_cast<double>(audio->samples.size()) / 16000;
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 15.0);
  }
}

TEST_F(SampleCommands, TextsAndClipsAreAnsweredByExactCode) {
  EXPECT_EQ(call("sample_texts"), resolved(std::format(R"([{{"code":"ur","said":"{}"}},{{"code":"ar","said":"{}"}}])",
                                                       sample_clips()[0].said, sample_clips()[1].said)));

  const IpcAnswer clip = call("sample_clip", R"({"code":"ar"})");
  ASSERT_TRUE(clip.ok) << clip;
  const std::string prefix = "\"data:audio/wav;base64,";
  ASSERT_TRUE(clip.text.starts_with(prefix)) << clip.text.substr(0, 40);
  const std::string encoded = clip.text.substr(prefix.size(), clip.text.size() - prefix.size() - 1);
  EXPECT_EQ(encoded.size() % 4, 0u);
  const SampleClip& arabic = sample_clips()[1];
  EXPECT_EQ(from_base64(encoded), std::vector<std::uint8_t>(arabic.wav.begin(), arabic.wav.end()));

  for (const char* code : {"UR", "Urdu", "en"}) {
    EXPECT_EQ(call("sample_clip", std::format(R"({{"code":"{}"}})", code)), rejected(std::format("no sample for {}", code)));
    EXPECT_EQ(call("sample_decode", std::format(R"({{"code":"{}"}})", code)), rejected(std::format("no sample for {}", code)));
  }
}

class SampleDecode : public CommandRig {
 protected:
  void install(std::string_view asset, std::string_view file_name) {
    std::filesystem::create_directories(data_dir() / "models");
    const std::filesystem::path installed = data_dir() / "models" / file_name;
    std::filesystem::copy_file(asset_path(asset), installed);
    // The shared copy is read-only, which on Windows would keep the test from deleting it.
    std::filesystem::permissions(installed, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
  void pin(std::string_view file_name) {
    testing::write_file_bytes(data_dir() / "settings.json", std::format(R"({{"model":"{}"}})", file_name));
  }
};

// Each decode takes seconds, so the Arabic clip is written in the next test.
TEST_F(SampleDecode, WritesAClipWithAnInstalledMultilingualModelAndCountsItsWords) {
  SPRELO_REQUIRE_ASSET(EMPTY_MULTILINGUAL);
  install(EMPTY_MULTILINGUAL, LADDER_MODEL);
  EXPECT_EQ(call("sample_decode", R"({"code":"ur"})"), resolved(R"({"text":"","matched":0,"total":16})"));
}

TEST_F(SampleDecode, ADamagedCandidateIsSkippedForTheNext) {
  SPRELO_REQUIRE_ASSET(EMPTY_MULTILINGUAL);
  install(EMPTY_MULTILINGUAL, LADDER_MODEL);
  testing::write_file_bytes(data_dir() / "models" / "ggml-base.bin", "not a model");
  pin("ggml-base.bin");
  Settings pinned;
  pinned.model = "ggml-base.bin";
  EXPECT_EQ(sample_model_candidates(testing::office_pc(data_dir()), pinned).front(),
            data_dir() / "models" / "ggml-base.bin")
      << "the pinned catalog file comes first";
  EXPECT_EQ(call("sample_decode", R"({"code":"ar"})"), resolved(R"({"text":"","matched":0,"total":8})"));

  std::filesystem::remove(data_dir() / "models" / LADDER_MODEL);
  const IpcAnswer none_loads = call("sample_decode", R"({"code":"ar"})");
  EXPECT_FALSE(none_loads.ok);
  EXPECT_TRUE(none_loads.text.starts_with("stt: model load: ")) << none_loads;
}

TEST_F(SampleDecode, RefusesWithoutAMultilingualCatalogModel) {
  SPRELO_REQUIRE_ASSET(EMPTY_ENGLISH_ONLY);
  const IpcAnswer refusal = rejected(std::string(NO_SAMPLE_MODEL));
  EXPECT_EQ(call("sample_decode", R"({"code":"ur"})"), refusal) << "no model at all";

  install(EMPTY_ENGLISH_ONLY, "ggml-base.en.bin");
  EXPECT_EQ(call("sample_decode", R"({"code":"ur"})"), refusal) << "only the English-only model";

  install(EMPTY_MULTILINGUAL, "my-own-model.bin");
  pin("my-own-model.bin");
  EXPECT_EQ(call("sample_decode", R"({"code":"ur"})"), refusal) << "a model of the user's own choosing";
}

}  // namespace
}  // namespace sprelo
