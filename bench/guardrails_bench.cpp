// The guardrails on a 300-word dictation: a model's plausible repair (the
// usual case: every check runs, the truncation search weighs the tail after a
// dropped hesitation and the head before a dropped closing "on", and the
// rewrite check compares the whole texts), and an output of half the words
// whose every dropped word could start the kept tail (the truncation search's
// worst case). The usual case must stay well under a millisecond.

#include <benchmark/benchmark.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/main.h"
#include "core/cleanup/guardrails.h"

namespace {

constexpr const char* DICTATION =
    "so the meeting is on Tuesday at 5:30 pm in the main office and please bring the report with the quarterly "
    "numbers from March 3rd. we write our notes with Sprelo and Kubernetes, right? let's meet by 9:45 before "
    "lunch or maybe after that. the deadline is in June and the budget is 1,000 dollars for the whole team";

std::vector<std::string> words_of(const char* paragraph) {
  std::vector<std::string> words;
  std::istringstream in(paragraph);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// 300 words of dictation opening with "um", and a repair that drops the "um"
// and every 15th word, rewords every 40th and capitalises the first kept word
// ("the" becomes "The"), so the truncation search weighs the tail from it.
void BM_GuardrailsRepair(benchmark::State& state) {
  const auto source = words_of(DICTATION);
  std::vector<std::string> raw = {"um"};
  std::vector<std::string> repaired;
  for (std::size_t i = 1; i < 300; ++i) {
    raw.push_back(source[i % source.size()]);
    if (i % 15 == 14) continue;
    repaired.push_back(i % 40 == 39 ? std::string("reworded") : raw.back());
  }
  repaired.front()[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(repaired.front()[0])));
  const auto raw_text = join(raw);
  const auto out_text = join(repaired);
  const std::vector<sprelo::Language> languages = {sprelo::Language::English};
  if (sprelo::check_cleaned_text(raw_text, out_text, languages) != sprelo::GuardrailVerdict::None) {
    state.SkipWithError("the repair is not accepted, so it is not the usual case");
    return;
  }
  for (auto _ : state) {
    auto verdict = sprelo::check_cleaned_text(raw_text, out_text, languages);
    benchmark::DoNotOptimize(verdict);
  }
}

// 300 words whose first 151 are "the", and an output of the last 150: each of
// the 150 dropped words matches the output's first word, and only the last
// tail is close enough to decide.
void BM_GuardrailsTruncationSearch(benchmark::State& state) {
  const auto source = words_of(DICTATION);
  std::vector<std::string> raw(151, "the");
  for (std::size_t i = 0; raw.size() < 300; ++i) raw.push_back(source[i % source.size()] + "ization");
  const auto raw_text = join(raw);
  const auto out_text = join(std::vector<std::string>(raw.begin() + 150, raw.end()));
  const std::vector<sprelo::Language> languages = {sprelo::Language::English};
  for (auto _ : state) {
    auto verdict = sprelo::check_cleaned_text(raw_text, out_text, languages);
    benchmark::DoNotOptimize(verdict);
  }
}

BENCHMARK(BM_GuardrailsRepair)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuardrailsTruncationSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return sprelo::bench::run_program(
      argc, argv, {.summary = {{"guardrails, 300 words, usual case", "BM_GuardrailsRepair", "< 1 ms"}}});
}
