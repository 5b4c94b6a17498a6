#pragma once
// The JSON answers of the settings window's store, flag, self-test, sample
// and voice-note commands: compact objects with their keys in a fixed order.
// Writing never fails; text that is not valid UTF-8 is replaced.

#include <span>
#include <string>

#include "app/commands/flag_commands.h"
#include "app/commands/samples.h"
#include "app/commands/self_test.h"
#include "app/voice_note.h"
#include "core/cleanup/dictionary.h"
#include "core/store/history.h"

namespace sprelo {

// [{"at_unix_secs", "text"}, ...] in the order given.
std::string history_json(std::span<const HistoryEntry> entries);

// {"entries": [{"canonical", "heard"}, ...]}.
std::string dictionary_json(const Dictionary& dictionary);

// {"code", "sentences"}.
std::string self_test_sentences_json(const SelfTestSentences& sentences);

// {"matched", "total"}.
std::string self_test_score_json(const SelfTestScore& score);

// [{"code", "said"}, ...] of every clip.
std::string sample_texts_json(std::span<const SampleClip> clips);

// {"text", "matched", "total"}.
std::string sample_decode_result_json(const SampleDecodeResult& result);

// {"text", "truncated"}.
std::string voice_note_result_json(const VoiceNoteResult& result);

// {"applies", "microphone", "input_monitoring", "accessibility"}.
std::string mac_permissions_json(const MacPermissions& permissions);

}  // namespace sprelo
