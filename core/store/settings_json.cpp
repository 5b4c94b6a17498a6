#include "core/store/settings_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <format>
#include <optional>
#include <span>

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;
using Status = std::expected<void, std::string>;

constexpr std::array<std::string_view, 3> THEME_WORDS = {"dark", "light", "system"};
constexpr std::array<std::string_view, 4> PILL_SHOWS_WORDS = {"wave", "language", "both", "hidden"};
constexpr std::array<std::string_view, 3> CLEANUP_LEVEL_WORDS = {"rules", "local_llm", "byo"};

constexpr std::array ALL_THEMES = {Theme::Dark, Theme::Light, Theme::System};
constexpr std::array ALL_PILL_SHOWS = {PillShows::Wave, PillShows::Language, PillShows::Both, PillShows::Hidden};
constexpr std::array ALL_CLEANUP_LEVELS = {CleanupLevel::Rules, CleanupLevel::LocalLlm, CleanupLevel::Byo};

std::string_view word(Theme theme) { return THEME_WORDS[static_cast<std::size_t>(theme)]; }
std::string_view word(PillShows shows) { return PILL_SHOWS_WORDS[static_cast<std::size_t>(shows)]; }
std::string_view word(CleanupLevel level) { return CLEANUP_LEVEL_WORDS[static_cast<std::size_t>(level)]; }
std::string_view word(Language language) { return language_english_name(language); }

class Reader;

// One member of a record: its key, and how it is read into and written from the record.
template <class Record>
struct Field {
  std::string_view key;
  Status (*read)(const Reader& reader, const JsonValue& value, Record& record);
  Json (*write)(const Record& record);
};

// Reads values that came either parsed or straight from the text. From the
// text, every fault carries its position, and two faults read as a streaming
// reader meets them: an array longer than its record is trailing characters,
// and an enumeration that is neither a string nor an object is no value at all.
class Reader {
 public:
  explicit Reader(bool from_text) : from_text_(from_text) {}

  Status read(const JsonValue& value, bool& out) const { return take(value, read_json_bool(value), out); }
  Status read(const JsonValue& value, std::string& out) const { return take(value, read_json_string(value), out); }
  Status read(const JsonValue& value, std::uint8_t& out) const {
    return take(value, read_json_integer<std::uint8_t>(value), out);
  }
  Status read(const JsonValue& value, std::uint32_t& out) const {
    return take(value, read_json_integer<std::uint32_t>(value), out);
  }
  Status read(const JsonValue& value, std::int32_t& out) const {
    return take(value, read_json_integer<std::int32_t>(value), out);
  }
  Status read(const JsonValue& value, std::uint64_t& out) const {
    return take(value, read_json_integer<std::uint64_t>(value), out);
  }
  Status read(const JsonValue& value, Theme& out) const { return read_enum<Theme>(value, ALL_THEMES, out); }
  Status read(const JsonValue& value, PillShows& out) const { return read_enum<PillShows>(value, ALL_PILL_SHOWS, out); }
  Status read(const JsonValue& value, CleanupLevel& out) const {
    return read_enum<CleanupLevel>(value, ALL_CLEANUP_LEVELS, out);
  }
  Status read(const JsonValue& value, Language& out) const { return read_enum<Language>(value, ALL_LANGUAGES, out); }
  Status read(const JsonValue& value, HotkeySetting& out) const;
  Status read(const JsonValue& value, CleanupSetting& out) const;
  Status read(const JsonValue& value, PillSetting& out) const;
  Status read(const JsonValue& value, ByoSetting& out) const;
  Status read(const JsonValue& value, Settings& out) const;

  template <class T>
  Status read(const JsonValue& value, std::optional<T>& out) const {
    if (value.kind() == JsonValue::Kind::Null) {
      out.reset();
      return {};
    }
    T inner{};
    if (auto status = read(value, inner); !status) return status;
    out = std::move(inner);
    return {};
  }

 private:
  std::unexpected<std::string> fault(JsonPosition position, std::string message) const {
    return std::unexpected(from_text_ ? at_position(message, position) : std::move(message));
  }

  template <class T>
  Status take(const JsonValue& value, std::expected<T, std::string> got, T& out) const {
    if (!got) return fault(value.position(), std::move(got.error()));
    out = std::move(*got);
    return {};
  }

  // A word of the enumeration, or an object whose one member is a word with the value null.
  template <class Enum>
  Status read_enum(const JsonValue& value, std::span<const Enum> all, Enum& out) const {
    auto variant = [&](std::string_view name, JsonPosition position) -> Status {
      auto found = std::ranges::find_if(all, [&](Enum candidate) { return word(candidate) == name; });
      if (found != all.end()) {
        out = *found;
        return {};
      }
      std::string expected = "one of ";
      for (std::size_t i = 0; i < all.size(); ++i) expected += std::format("{}`{}`", i == 0 ? "" : ", ", word(all[i]));
      return fault(position, std::format("unknown variant `{}`, expected {}", name, expected));
    };
    switch (value.kind()) {
      case JsonValue::Kind::String:
        return variant(value.text(), value.position());
      case JsonValue::Kind::Object: {
        if (value.members().size() != 1) {
          return fault(value.position(), "invalid value: map, expected map with a single key");
        }
        const JsonMember& member = value.members().front();
        if (auto status = variant(member.key, member.key_position); !status) return status;
        if (member.value.kind() != JsonValue::Kind::Null) {
          return fault(member.value.position(), invalid_type(member.value, "unit variant"));
        }
        return {};
      }
      default:
        if (from_text_) return fault(value.position(), "expected value");
        return fault(value.position(), invalid_type(value, "string or map"));
    }
  }

  // An object by its keys (others skipped unread), or an array in member
  // order; members not given keep the defaults of Record itself.
  template <class Record, std::size_t N>
  Status read_record(const JsonValue& value, const std::array<Field<Record>, N>& fields, std::string_view name,
                     Record& out) const {
    Record record{};
    if (value.kind() == JsonValue::Kind::Object) {
      for (const JsonMember& member : value.members()) {
        auto field = std::ranges::find(fields, member.key, &Field<Record>::key);
        if (field == fields.end()) continue;
        if (auto status = field->read(*this, member.value, record); !status) return status;
      }
    } else if (value.kind() == JsonValue::Kind::Array) {
      const auto& elements = value.elements();
      for (std::size_t i = 0; i < std::min(elements.size(), N); ++i) {
        if (auto status = fields[i].read(*this, elements[i], record); !status) return status;
      }
      if (elements.size() > N) {
        if (from_text_) return fault(elements[N].position(), "trailing characters");
        return fault(value.position(),
                     std::format("invalid length {}, expected fewer elements in array", elements.size()));
      }
    } else {
      return fault(value.position(), invalid_type(value, name));
    }
    out = std::move(record);
    return {};
  }

  bool from_text_;
};

Json json_of(bool value) { return value; }
Json json_of(std::uint8_t value) { return static_cast<std::uint64_t>(value); }
Json json_of(std::uint32_t value) { return value; }
Json json_of(std::int32_t value) { return value; }
Json json_of(std::uint64_t value) { return value; }
Json json_of(const std::string& value) { return value; }
Json json_of(Theme value) { return std::string(word(value)); }
Json json_of(PillShows value) { return std::string(word(value)); }
Json json_of(CleanupLevel value) { return std::string(word(value)); }
Json json_of(Language value) { return std::string(word(value)); }
Json json_of(const HotkeySetting& value);
Json json_of(const CleanupSetting& value);
Json json_of(const PillSetting& value);
Json json_of(const ByoSetting& value);

template <class T>
Json json_of(const std::optional<T>& value) {
  return value ? json_of(*value) : Json(nullptr);
}

template <class T>
struct MemberOf;
template <class Record, class T>
struct MemberOf<T Record::*> {
  using type = Record;
};

template <auto member>
constexpr auto field(std::string_view key) {
  using Record = typename MemberOf<decltype(member)>::type;
  return Field<Record>{
      key,
      [](const Reader& reader, const JsonValue& value, Record& record) { return reader.read(value, record.*member); },
      [](const Record& record) { return json_of(record.*member); },
  };
}

// Each table is in declaration order: the key order of the object form and
// the element order of the array form.
constexpr std::array HOTKEY_FIELDS = {
    field<&HotkeySetting::vk>("vk"),
    field<&HotkeySetting::vk2>("vk2"),
    field<&HotkeySetting::toggle>("toggle"),
};

constexpr std::array CLEANUP_FIELDS = {
    field<&CleanupSetting::level>("level"),
    field<&CleanupSetting::remove_fillers>("remove_fillers"),
    field<&CleanupSetting::spoken_punctuation>("spoken_punctuation"),
    field<&CleanupSetting::format_times>("format_times"),
    field<&CleanupSetting::strip_typographic_dashes>("strip_typographic_dashes"),
};

constexpr std::array PILL_FIELDS = {
    field<&PillSetting::shows>("shows"),
    field<&PillSetting::scale_percent>("scale_percent"),
};

constexpr std::array BYO_FIELDS = {
    field<&ByoSetting::cleanup>("cleanup"),
    field<&ByoSetting::stt>("stt"),
    field<&ByoSetting::timeout_ms>("timeout_ms"),
};

constexpr std::array SETTINGS_FIELDS = {
    field<&Settings::hotkey>("hotkey"),
    field<&Settings::model>("model"),
    field<&Settings::stt_threads>("stt_threads"),
    field<&Settings::restore_delay_ms>("restore_delay_ms"),
    field<&Settings::cleanup>("cleanup"),
    field<&Settings::primary_language>("primary_language"),
    field<&Settings::secondary_language>("secondary_language"),
    field<&Settings::bidi_isolation>("bidi_isolation"),
    field<&Settings::history_enabled>("history_enabled"),
    field<&Settings::cpu_benchmark_ms>("cpu_benchmark_ms"),
    field<&Settings::gpu_backend>("gpu_backend"),
    field<&Settings::byo>("byo"),
    field<&Settings::first_run_done>("first_run_done"),
    field<&Settings::instant_capture>("instant_capture"),
    field<&Settings::pill>("pill"),
    field<&Settings::theme>("theme"),
    field<&Settings::ui_language>("ui_language"),
};

Status Reader::read(const JsonValue& value, HotkeySetting& out) const {
  return read_record(value, HOTKEY_FIELDS, "struct HotkeySetting", out);
}
Status Reader::read(const JsonValue& value, CleanupSetting& out) const {
  return read_record(value, CLEANUP_FIELDS, "struct CleanupSetting", out);
}
Status Reader::read(const JsonValue& value, PillSetting& out) const {
  return read_record(value, PILL_FIELDS, "struct PillSetting", out);
}
Status Reader::read(const JsonValue& value, ByoSetting& out) const {
  return read_record(value, BYO_FIELDS, "struct ByoSetting", out);
}
Status Reader::read(const JsonValue& value, Settings& out) const {
  return read_record(value, SETTINGS_FIELDS, "struct Settings", out);
}

template <class Record, std::size_t N>
Json write_record(const Record& record, const std::array<Field<Record>, N>& fields) {
  Json object = Json::object();
  for (const Field<Record>& field : fields) object[std::string(field.key)] = field.write(record);
  return object;
}

Json json_of(const HotkeySetting& value) { return write_record(value, HOTKEY_FIELDS); }
Json json_of(const CleanupSetting& value) { return write_record(value, CLEANUP_FIELDS); }
Json json_of(const PillSetting& value) { return write_record(value, PILL_FIELDS); }
Json json_of(const ByoSetting& value) { return write_record(value, BYO_FIELDS); }

std::expected<Settings, std::string> read_settings(const JsonValue& value, bool from_text) {
  Settings settings;
  if (auto status = Reader(from_text).read(value, settings); !status) return std::unexpected(status.error());
  return settings;
}

}  // namespace

std::expected<Settings, std::string> settings_from_value(const JsonValue& value) {
  return read_settings(value, false);
}

std::expected<Settings, std::string> parse_settings_json(std::string_view text) {
  auto value = parse_json(text, DuplicateKeys::Refuse);
  if (!value) return std::unexpected(value.error());
  return read_settings(*value, true);
}

std::expected<std::vector<Language>, std::string> languages_from_value(const JsonValue& value) {
  if (value.kind() != JsonValue::Kind::Array) return std::unexpected(invalid_type(value, "a sequence"));
  const Reader reader(false);
  std::vector<Language> languages(value.elements().size());
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (auto status = reader.read(value.elements()[i], languages[i]); !status) return std::unexpected(status.error());
  }
  return languages;
}

std::expected<std::string, std::string> settings_to_json(const Settings& settings, JsonLayout layout) {
  try {
    return write_record(settings, SETTINGS_FIELDS).dump(layout == JsonLayout::Pretty ? 2 : -1);
  } catch (const Json::exception& error) {
    return std::unexpected(error.what());
  }
}

}  // namespace sprelo
