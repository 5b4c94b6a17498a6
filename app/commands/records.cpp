/*
 * Builds the compact JSON answers of the store, flag, self-test, sample and voice-note commands.
 * Each function fills an nlohmann ordered_json, so keys come out in the order they are written,
 * and serialises it through compact.
 */
#include "app/commands/records.h"

#include <nlohmann/json.hpp>

namespace sprelo {
namespace {

using Json = nlohmann::ordered_json;

// dump(-1) writes no spaces or newlines; ensure_ascii false keeps non-ASCII text as UTF-8; and the
// replace handler swaps invalid UTF-8 for U+FFFD instead of throwing, which is why writing never
// fails.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string history_json(std::span<const HistoryEntry> entries) {
  Json list = Json::array();
  // Entries keep the span's order; get_history already hands them over newest first.
  for (const HistoryEntry& entry : entries) list.push_back({{"at_unix_secs", entry.at_unix_secs}, {"text", entry.text}});
  return compact(list);
}

std::string dictionary_json(const Dictionary& dictionary) {
  Json entries = Json::array();
  for (const Entry& entry : dictionary.entries) entries.push_back({{"canonical", entry.canonical}, {"heard", entry.heard}});
  return compact({{"entries", std::move(entries)}});
}

std::string self_test_sentences_json(const SelfTestSentences& sentences) {
  Json list = Json::array();
  for (std::string_view sentence : sentences.sentences) list.push_back(sentence);
  return compact({{"code", sentences.code}, {"sentences", std::move(list)}});
}

std::string self_test_score_json(const SelfTestScore& score) {
  return compact({{"matched", score.matched}, {"total", score.total}});
}

std::string sample_texts_json(std::span<const SampleClip> clips) {
  Json list = Json::array();
  for (const SampleClip& clip : clips) list.push_back({{"code", clip.code}, {"said", clip.said}});
  return compact(list);
}

std::string sample_decode_result_json(const SampleDecodeResult& result) {
  return compact({{"text", result.text}, {"matched", result.matched}, {"total", result.total}});
}

std::string voice_note_result_json(const VoiceNoteResult& result) {
  return compact({{"text", result.text}, {"truncated", result.truncated}});
}

std::string mac_permissions_json(const MacPermissions& permissions) {
  return compact({{"applies", permissions.applies},
                  {"microphone", permissions.microphone},
                  {"input_monitoring", permissions.input_monitoring},
                  {"accessibility", permissions.accessibility}});
}

}  // namespace sprelo
