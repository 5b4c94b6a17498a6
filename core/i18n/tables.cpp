/*
 * Supplies the translation tables: Spanish, French and Arabic by parsing embedded flat JSON, and
 * the pseudo-locale by rewriting every English text of the catalog. pseudo_localize keeps
 * placeholders intact, so filling still works on pseudo texts. table_plural_forms states which
 * plural suffixes each table's count-dependent keys carry, and for "qps" these are exactly the
 * forms pseudo_locale_table writes.
 */
#include "core/i18n/tables.h"

#include <algorithm>
#include <array>

#include "core/i18n/catalog.h"
#include "core/i18n/embedded_tables.h"
#include "core/i18n/placeholders.h"
#include "core/text/strict_json.h"
#include "core/text/unicode.h"

namespace sprelo {
namespace {

constexpr std::array ALL_FORMS = {PluralCategory::Zero, PluralCategory::One,  PluralCategory::Two,
                                  PluralCategory::Few,  PluralCategory::Many, PluralCategory::Other};
constexpr std::array EUROPEAN_FORMS = {PluralCategory::One, PluralCategory::Many, PluralCategory::Other};
constexpr std::array PSEUDO_FORMS = {PluralCategory::One, PluralCategory::Other};

// Accented look-alikes of "A" to "Z" and "a" to "z".
constexpr std::array<std::u32string_view, 26> ACCENTED_UPPER = {
    U"Å", U"Ɓ", U"Ç", U"Đ", U"É", U"Ƒ", U"Ĝ", U"Ĥ", U"Î", U"Ĵ", U"Ķ", U"Ļ", U"Ṁ",
    U"Ñ", U"Ö", U"Þ", U"Ǫ", U"Ŕ", U"Š", U"Ţ", U"Û", U"Ṽ", U"Ŵ", U"Ẋ", U"Ý", U"Ž"};
constexpr std::array<std::u32string_view, 26> ACCENTED_LOWER = {
    U"å", U"ƀ", U"ç", U"ð", U"é", U"ƒ", U"ĝ", U"ĥ", U"î", U"ĵ", U"ķ", U"ļ", U"ṁ",
    U"ñ", U"ö", U"þ", U"ǫ", U"ŕ", U"š", U"ţ", U"û", U"ṽ", U"ŵ", U"ẋ", U"ý", U"ž"};

void append_accented(std::string& out, std::string_view text) {
  // Only bytes of ASCII letters are replaced. Every other byte, including any byte of 0x80 or
  // above, falls outside both letter ranges and is copied unchanged.
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += to_utf8(ACCENTED_UPPER[static_cast<std::size_t>(c - 'A')]);
    } else if (c >= 'a' && c <= 'z') {
      out += to_utf8(ACCENTED_LOWER[static_cast<std::size_t>(c - 'a')]);
    } else {
      out.push_back(c);
    }
  }
}

std::string form_key(std::string_view key, PluralCategory category) {
  return std::string(key) + "." + std::string(plural_category_name(category));
}

UiTexts pseudo_locale_table() {
  UiTexts texts;
  for (const UiTextEntry& entry : ui_text_catalog()) {
    if (!entry.counted()) {
      texts.emplace(entry.key, pseudo_localize(entry.english));
      continue;
    }
    // A counted entry gets "key.one" from its singular and "key.other" from its plural, and no
    // other forms.
    for (PluralCategory form : PSEUDO_FORMS) {
      texts.emplace(form_key(entry.key, form),
                    pseudo_localize(form == PluralCategory::One ? entry.english : entry.english_plural));
    }
  }
  return texts;
}

}  // namespace

std::optional<UiTexts> parse_ui_table(std::string_view json) {
  const auto document = parse_json(json, DuplicateKeys::LastWins);
  if (!document || document->kind() != JsonValue::Kind::Object) return std::nullopt;
  UiTexts texts;
  for (const JsonMember& member : document->members()) {
    // One member that is not a string rejects the whole table rather than dropping only that key.
    if (member.value.kind() != JsonValue::Kind::String) return std::nullopt;
    // A repeated key keeps its last text, as the parse itself does.
    texts.insert_or_assign(member.key, member.value.text());
  }
  return texts;
}

std::optional<UiTexts> load_ui_table(std::string_view code) {
  // "en" and any unlisted code fall through to none.
  if (code == "qps") return pseudo_locale_table();
  if (code == "ar") return parse_ui_table(ARABIC_UI_TABLE);
  if (code == "es") return parse_ui_table(SPANISH_UI_TABLE);
  if (code == "fr") return parse_ui_table(FRENCH_UI_TABLE);
  return std::nullopt;
}

std::span<const PluralCategory> table_plural_forms(std::string_view code) {
  if (code == "ar") return ALL_FORMS;
  if (code == "es" || code == "fr") return EUROPEAN_FORMS;
  if (code == "qps") return PSEUDO_FORMS;
  // English and unknown codes carry no count forms.
  return {};
}

std::string pseudo_localize(std::string_view english) {
  std::string out = "[!! ";
  std::size_t copied = 0;
  for (const PlaceholderSpan& span : placeholder_spans(english)) {
    // Only the text between placeholders is accented; each "{name}" is copied as written so
    // fill_placeholders still finds it.
    append_accented(out, english.substr(copied, span.begin - copied));
    out.append(english.substr(span.begin, span.end - span.begin));
    copied = span.end;
  }
  append_accented(out, english.substr(copied));
  // About a third longer than English, as many translations are.
  const std::size_t length = to_scalars(english).size();
  out += " ";
  // The dot count is the length divided by three, rounded up, with at least one. "Save" has length
  // 4, gets 2 dots and becomes "[!! Šåṽé ·· !!]"; an empty text gets 1 dot.
  for (std::size_t dot = 0; dot < std::max<std::size_t>(1, (length + 2) / 3); ++dot) out += "\u00B7";
  out += " !!]";
  return out;
}

}  // namespace sprelo
