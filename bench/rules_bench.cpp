// The rules pass with every switch on, over dictations of the sizes people
// speak: 300 words of English, a 750-word five-minute voice note, and 300
// words of Urdu. Each call must stay well under a millisecond for 300 words.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/support/main.h"
#include "core/cleanup/dictionary.h"
#include "core/cleanup/rules.h"

namespace {

// A dictation-like paragraph with fillers, spoken punctuation, times, dates,
// self-corrections and custom words for every step of the pass to work on.
constexpr const char* ENGLISH =
    "um so the meeting is on monday, no, tuesday at 5.30 pm in the main office comma and uh please bring "
    "the report new line I mean the quarterly numbers from march 3rd full stop we write our notes with "
    "sprelo and cube netties question mark let's meet by 9.45 before lunch... or maybe after that full "
    "stop hmm the deadline is in may, sorry, june and the budget is 1,000 dollars new paragraph";

constexpr const char* URDU =
    "امم میں کل بازار گیا تھا کاما وہاں وزن پانچ کلو نہیں چھ کلو تھا فل سٹاپ کیا کہتے ہیں وہ دکان بند تھی "
    "سوالیہ نشان نئی لائن میرا مطلب ہے کہ ہم پیر کو 5.30 pm پر ملیں گے اور مطلب یہ ہے کہ سب لوگ آئیں "
    "ایک کاما لگائیں قیمت دو ہزار پانچ سو روپے ہے اور ساڑھے پانچ بجے پھر بات ختم فل سٹاپ";

// `words` words taken from the paragraph, repeated as often as needed.
std::string dictation(const char* paragraph, int words) {
  std::vector<std::string> pieces;
  std::istringstream in(paragraph);
  for (std::string word; in >> word;) pieces.push_back(word);
  std::string text;
  for (int i = 0; i < words; ++i) {
    if (i > 0) text.push_back(' ');
    text += pieces[static_cast<std::size_t>(i) % pieces.size()];
  }
  return text;
}

void run_rules(benchmark::State& state, const char* paragraph) {
  const auto text = dictation(paragraph, static_cast<int>(state.range(0)));
  auto entries = sprelo::seed_dictionary().entries;
  entries.push_back({"Kubernetes", {"cube netties", "kubernetis"}});
  entries.push_back({"PostgreSQL", {"postgres sequel", "post gress"}});
  const sprelo::RulesFlags all_on{.remove_fillers = true, .spoken_punctuation = true, .format_times = true};
  for (auto _ : state) {
    auto finished = sprelo::apply_rules(text, entries, all_on);
    benchmark::DoNotOptimize(finished);
  }
  state.counters["words"] = static_cast<double>(state.range(0));
}

void BM_RulesEnglish(benchmark::State& state) { run_rules(state, ENGLISH); }
void BM_RulesUrdu(benchmark::State& state) { run_rules(state, URDU); }

BENCHMARK(BM_RulesEnglish)->Arg(300)->Arg(750)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RulesUrdu)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return sprelo::bench::run_program(argc, argv,
                                    {.summary = {{"rules pass, 300 English words", "BM_RulesEnglish/300", "< 1 ms"},
                                                 {"rules pass, 300 Urdu words", "BM_RulesUrdu/300", "< 1 ms"}}});
}
