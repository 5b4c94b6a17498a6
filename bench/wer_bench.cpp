// The word error rate of a 300-word dictation against a model's repair of it,
// in English and in Urdu: the guardrails' rewrite check computes one per
// dictation, the truncation check one per candidate starting word.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/cleanup/wer.h"

namespace {

constexpr const char* ENGLISH =
    "so the meeting is on Tuesday at 5:30 pm in the main office, and please bring the report with the quarterly "
    "numbers from March 3rd. We write our notes with Sprelo and Kubernetes, right? Let's meet by 9:45 before "
    "lunch or maybe after that. The deadline is in June and the budget is 1,000 dollars for the whole team.";

constexpr const char* URDU =
    "میں کل بازار گیا تھا، وہاں وزن 6 کلو تھا۔ وہ دکان بند تھی؟ ہم پیر کو 5:30 pm پر ملیں گے اور سب لوگ آئیں "
    "ایک بات اور پھر بات ختم۔ کیا آپ کل آئیں گے یا پرسوں آئیں گے؟ مجھے بتا دیں۔";

std::vector<std::string> words_of(const char* paragraph) {
  std::vector<std::string> words;
  std::istringstream in(paragraph);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// `count` words of the paragraph, repeated as often as needed; every
// `change_every`-th word is replaced by "changed" (0: none).
std::string dictation(const char* paragraph, int count, int change_every) {
  const auto words = words_of(paragraph);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text.push_back(' ');
    const bool change = change_every > 0 && i % change_every == change_every - 1;
    text += change ? std::string("changed") : words[static_cast<std::size_t>(i) % words.size()];
  }
  return text;
}

void run_wer(benchmark::State& state, const char* paragraph) {
  const int count = static_cast<int>(state.range(0));
  const auto reference = dictation(paragraph, count, 0);
  const auto hypothesis = dictation(paragraph, count, 10);
  for (auto _ : state) {
    auto score = sprelo::word_error_rate(reference, hypothesis);
    benchmark::DoNotOptimize(score);
  }
  state.counters["words"] = count;
}

void BM_WerEnglish(benchmark::State& state) { run_wer(state, ENGLISH); }
void BM_WerUrdu(benchmark::State& state) { run_wer(state, URDU); }

BENCHMARK(BM_WerEnglish)->Arg(300)->Arg(750)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WerUrdu)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
