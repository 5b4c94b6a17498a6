#pragma once
// The rules pass's steps for what was said but not meant as text: hesitation
// sounds and filler phrases in English and Urdu are dropped, and spoken
// punctuation ("comma", "new paragraph", "کاما") becomes the mark itself,
// unless the word is talked about ("a comma", "ایک کاما", "کاما لگائیں").

#include <string>
#include <string_view>

namespace sprelo {

// "so, um, we start" gives "so we start": a dropped filler takes the commas
// before it and the mark after it along, but leaves a mark that closes the
// sentence on the word before ("thanks, sorry." gives "thanks ."). When
// `spoken_punctuation_follows`, a spoken mark ("comma", "full stop") counts as
// the mark it will become: "pm comma sorry comma 5" gives "pm 5". In a text
// of fillers alone the words of their own stay ("um, sorry." gives "sorry."),
// and one of hesitations alone ("um, uh.") gives the empty text.
std::string remove_fillers(std::string_view text, bool spoken_punctuation_follows);

// "hello comma how are you question mark" gives "hello , how are you ?"; each
// mark stands as a word of its own until the spacing step puts it in place.
std::string spoken_punctuation_to_marks(std::string_view text);

}  // namespace sprelo
