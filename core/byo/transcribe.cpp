/*
 * Sends recorded audio to an OpenAI-compatible transcription endpoint and reads back its text.
 * encode_wav turns float samples into a 16-bit PCM WAV in memory: one channel at 16 kHz.
 * transcribe_via_endpoint wraps those bytes in a multipart form with the model, the optional
 * language and response_format json, POSTs it, and maps the answer onto a ChatOutcome. Failures
 * are checked in this order: no answer, a failing status, a missing or unreadable body, then an
 * absent, null or blank text. That last group counts as empty rather than as an error.
 */
#include "core/byo/transcribe.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/text/strict_json.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

constexpr std::string_view TRANSCRIPTION_PATH = "/v1/audio/transcriptions";
constexpr std::string_view BOUNDARY = "----sprelo-boundary-8f2a1c";
constexpr std::size_t WAV_HEADER_BYTES = 44;
// The WAV header declares this rate, and encode_wav does not resample, so the samples must already
// be 16 kHz mono.
constexpr std::uint32_t SAMPLE_RATE = 16000;
// Room for the form's parts and lines around the WAV bytes.
constexpr std::size_t FORM_OVERHEAD_BYTES = 512;

void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value & 0xffff));
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
}

std::int16_t to_pcm16(float sample) {
  if (std::isnan(sample)) return 0;
  // Clamps to [-1, 1], scales by 32767 and truncates toward zero: 0.5 gives 16383 and -1.0 gives
  // -32767, so -32768 is never produced. NaN becomes silence.
  return static_cast<std::int16_t>(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
}

// The form's parts in order: model, language (when given), response_format, file.
std::string transcription_form(std::string_view model, std::optional<std::string_view> language,
                               std::span<const std::uint8_t> wav) {
  std::string form;
  // Reserves the audio size plus room for the part headers, so the single large append of the
  // audio usually fits without reallocating.
  form.reserve(wav.size() + FORM_OVERHEAD_BYTES);
  const auto open_part = [&form](std::string_view name) {
    form.append("--").append(BOUNDARY).append("\r\n");
    form.append("Content-Disposition: form-data; name=\"").append(name).append("\"");
  };
  const auto text_part = [&](std::string_view name, std::string_view value) {
    open_part(name);
    form.append("\r\n\r\n").append(value).append("\r\n");
  };
  text_part("model", model);
  if (language) text_part("language", *language);
  text_part("response_format", "json");
  open_part("file");
  // The file part extends open_part's Content-Disposition line with a filename and a content type.
  // The blank line that follows starts the binary data.
  form.append("; filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\n");
  form.append(reinterpret_cast<const char*>(wav.data()), wav.size());
  // The closing delimiter carries two trailing dashes, which end the form after the file part.
  form.append("\r\n--").append(BOUNDARY).append("--\r\n");
  return form;
}

// The answer's `text` member (missing or null: absent), or nothing when the
// body does not read as a transcription answer.
std::optional<std::optional<std::string>> read_transcription_response(std::string_view body) {
  const auto root = parse_json(body, DuplicateKeys::Refuse);
  if (!root || root->kind() != JsonValue::Kind::Object) return std::nullopt;
  const JsonValue* text = root->find("text");
  // A missing or null text gives an engaged outer optional holding an empty inner one, which the
  // caller reports as empty. Any other non-string kind, such as a number, gives nothing.
  if (text == nullptr || text->kind() == JsonValue::Kind::Null) return std::optional<std::string>();
  if (text->kind() != JsonValue::Kind::String) return std::nullopt;
  return std::optional(text->text());
}

}  // namespace

std::vector<std::uint8_t> encode_wav(std::span<const float> samples) {
  // Two bytes per sample, cast to the 32 bits that the WAV size fields hold. Example: one second,
  // 16000 samples, gives 32000 data bytes and a RIFF size of 32036.
  const auto data_bytes = static_cast<std::uint32_t>(2 * samples.size());
  std::vector<std::uint8_t> wav;
  wav.reserve(WAV_HEADER_BYTES + data_bytes);
  put_tag(wav, "RIFF");
  // The RIFF size counts everything after this field, 36 bytes plus the data: "WAVE" (4), the
  // format block with its header (24) and the data header (8).
  put_u32(wav, 36 + data_bytes);
  put_tag(wav, "WAVE");
  put_tag(wav, "fmt ");
  put_u32(wav, 16);               // size of the format block
  put_u16(wav, 1);                // integer PCM
  put_u16(wav, 1);                // one channel
  put_u32(wav, SAMPLE_RATE);
  put_u32(wav, SAMPLE_RATE * 2);  // bytes per second
  put_u16(wav, 2);                // bytes per sample frame
  put_u16(wav, 16);               // bits per sample
  put_tag(wav, "data");
  put_u32(wav, data_bytes);
  // Each sample is stored little-endian as the bit pattern of its two's-complement value, through
  // the unsigned cast.
  for (float sample : samples) put_u16(wav, static_cast<std::uint16_t>(to_pcm16(sample)));
  return wav;
}

ChatOutcome transcribe_via_endpoint(const HttpAgent& agent, const EndpointClient& client,
                                    std::span<const std::uint8_t> wav, std::optional<std::string_view> language) {
  HttpRequest request = endpoint_request(client, HttpMethod::Post, TRANSCRIPTION_PATH);
  request.headers.push_back({"Content-Type", std::string("multipart/form-data; boundary=").append(BOUNDARY)});
  request.body = transcription_form(client.model, language, wav);

  const auto answer = ask_endpoint(agent, request, BodyRead::Success);
  if (!answer) return ChatOutcome::unreachable(answer.error());
  // A failing status is mapped to its outcome before the body is looked at.
  if (auto failed = outcome_for_failed_status(answer->head.status)) return *std::move(failed);
  if (!answer->body) return ChatOutcome::protocol();
  const auto text = read_transcription_response(*answer->body);
  if (!text) return ChatOutcome::protocol();
  if (!*text) return ChatOutcome::empty();
  // Trims the surrounding white space, so a transcript of only spaces or line feeds counts as
  // empty.
  const std::string_view transcript = trim_white_space(**text);
  if (transcript.empty()) return ChatOutcome::empty();
  return ChatOutcome::text(std::string(transcript));
}

}  // namespace sprelo
