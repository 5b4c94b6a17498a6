/*
 * Builds whisper.cpp's load and decode parameters and turns the decoded segments back into a
 * Transcript. decoding_choices checks and normalises the caller's thread count, language and
 * prompt. whisper_decoding_params then copies raw pointers out of that DecodingChoices, so it must
 * stay alive until the decode ends. transcript_from_segments joins every text and checks UTF-8
 * once, and falls back to checking each segment alone only when a text is missing or the joined
 * bytes are invalid.
 */
#include "core/speech/stt_decoding.h"

#include <whisper.h>

#include <algorithm>
#include <cmath>
#include <format>
#include <limits>
#include <string>

#include "core/text/unicode.h"
#include "core/text/words.h"

namespace sprelo {
namespace {

// The slow path: keep each segment that is valid text on its own.
std::expected<std::string, EngineError> join_usable_segments(std::span<const SegmentReading> segments) {
  std::string text;
  std::size_t skipped = 0;
  for (const SegmentReading& segment : segments) {
    if (segment.text && is_valid_utf8(*segment.text)) {
      text.append(*segment.text);
    } else {
      ++skipped;
    }
  }
  // Only a transcript whose segments were all dropped is refused; zero segments give empty text.
  // Three segments that all fail give "all 3 segment(s) failed…".
  if (!segments.empty() && skipped == segments.size()) {
    return std::unexpected(EngineError::stt(
        std::format("all {} segment(s) failed UTF-8 decode; no usable transcript", segments.size())));
  }
  return text;
}

}  // namespace

whisper_context_params whisper_cpu_context_params() {
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.gpu_device = 0;
  params.dtw_token_timestamps = false;
  return params;
}

std::expected<DecodingChoices, EngineError> decoding_choices(int threads, Language language,
                                                             std::optional<std::string_view> prompt) {
  // whisper.cpp starts threads - 1 helpers for the spectrogram and throws below 1.
  if (threads < 1) {
    return std::unexpected(EngineError::stt(std::format("thread count must be at least 1, got {}", threads)));
  }
  DecodingChoices choices{threads, std::string(language_code(language)), std::nullopt};
  if (prompt) {
    // find gives npos when there is no NUL, and substr(0, npos) keeps the whole view; "hi\0x"
    // becomes "hi".
    const std::string_view text = prompt->substr(0, prompt->find('\0'));
    // Blankness is judged on the trimmed text, but the untrimmed text is what gets stored.
    if (!trim_white_space(text).empty()) choices.initial_prompt = std::string(text);
  }
  return choices;
}

whisper_full_params whisper_decoding_params(const DecodingChoices& choices) {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 1;
  params.n_threads = choices.threads;
  // A pointer into choices.language, not a copy.
  params.language = choices.language.c_str();
  params.no_context = true;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.suppress_blank = true;
  params.initial_prompt = choices.initial_prompt ? choices.initial_prompt->c_str() : nullptr;
  return params;
}

std::expected<Transcript, EngineError> transcript_from_segments(std::span<const SegmentReading> segments) {
  // Starting at opposite extremes lets the first counted probability set both ends.
  float least = std::numeric_limits<float>::max();
  float most = std::numeric_limits<float>::lowest();
  std::string joined;
  std::size_t with_text = 0;
  for (const SegmentReading& segment : segments) {
    // A NaN probability is left out of the range.
    if (!std::isnan(segment.no_speech_prob)) {
      least = std::min(least, segment.no_speech_prob);
      most = std::max(most, segment.no_speech_prob);
    }
    if (segment.text) {
      joined.append(*segment.text);
      ++with_text;
    }
  }

  Transcript transcript;
  // "caf\xC3" then "\xA9" join to a valid "café", though neither segment is valid alone.
  if (with_text == segments.size() && is_valid_utf8(joined)) {
    transcript.text = std::move(joined);
  } else {
    auto usable = join_usable_segments(segments);
    if (!usable) return std::unexpected(std::move(usable.error()));
    transcript.text = std::move(*usable);
  }
  // With no segment, or no usable probability, the range stays inverted.
  if (!segments.empty() && least <= most) {
    transcript.no_speech_min = least;
    transcript.no_speech_max = most;
  }
  return transcript;
}

}  // namespace sprelo
