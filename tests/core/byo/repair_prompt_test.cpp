#include "core/byo/repair_prompt.h"

#include <gtest/gtest.h>

#include <string>

namespace sprelo {
namespace {

TEST(RepairPrompt, CarriesItsSectionsInOrderWithTheMarkerWordsAsWritten) {
  const std::string_view prompt = repair_prompt();
  EXPECT_TRUE(prompt.starts_with("You repair speech-to-text transcripts."));
  EXPECT_TRUE(prompt.ends_with("\n"));
  EXPECT_EQ(prompt.find('\r'), std::string_view::npos);

  std::size_t position = 0;
  for (std::string_view heading :
       {"Repair the transcript below by removing the artefacts of speech:", "You must preserve, exactly:",
        "Absolute prohibitions:", "Resolving self-corrections:", "Examples of correct repairs."}) {
    const std::size_t found = prompt.find(heading, position);
    ASSERT_NE(found, std::string_view::npos) << heading << " (in order)";
    position = found + heading.size();
  }
  for (std::string_view marker : {"no, er no, or no, sorry, I mean, actually, make it, rather", "نہیں", "ارے نہیں",
                                  "میرا مطلب یہ", "معاف کرنا", "ارے نہیں معاف کرنا"}) {
    EXPECT_NE(prompt.find(marker), std::string_view::npos) << marker;
  }

  std::size_t inputs = 0;
  std::size_t outputs = 0;
  for (std::size_t at = prompt.find("\nInput: "); at != std::string_view::npos; at = prompt.find("\nInput: ", at + 1)) {
    ++inputs;
  }
  for (std::size_t at = prompt.find("\nOutput: "); at != std::string_view::npos; at = prompt.find("\nOutput: ", at + 1)) {
    ++outputs;
  }
  EXPECT_EQ(inputs, 11u);
  EXPECT_EQ(outputs, 11u);
}

}  // namespace
}  // namespace sprelo
