/*
 * Installs the voice-activity model embedded in the program under the data directory, loads it
 * through whisper.cpp on the CPU, and checks samples for speech. load_vad installs first and only
 * then hands the installed path to whisper.cpp. detect_speech needs a model from load_vad: it
 * computes per-frame probabilities, then forms segments from the same context, and sums their
 * lengths. Every error is a text naming the step that failed.
 */
#include "core/speech/vad.h"

#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <format>
#include <limits>
#include <system_error>

#include "core/os/os.h"
#include "core/speech/ggml_backends.h"
#include "core/speech/vad_model_bytes.h"
#include "core/text/path_text.h"

namespace sprelo {
namespace {

// Paths are printed lossily so that a name that is not UTF-8 can still appear in the message.
std::string failure(std::string_view action, const std::filesystem::path& path, const std::error_code& error) {
  return std::format("{} {}: {}", action, lossy_path_text(path), error.message());
}

// The threshold and minimum speech length come from the header constants. The maximum speech
// length is float's largest value, so length alone never splits a segment.
whisper_vad_params segmentation_params() {
  whisper_vad_params params = whisper_vad_default_params();
  params.threshold = VAD_THRESHOLD;
  params.min_speech_duration_ms = VAD_MIN_SPEECH_MS;
  params.min_silence_duration_ms = 100;
  params.max_speech_duration_s = std::numeric_limits<float>::max();
  params.speech_pad_ms = 30;
  params.samples_overlap = 0.1f;
  return params;
}

using VadSegments = std::unique_ptr<whisper_vad_segments, decltype(&whisper_vad_free_segments)>;

}  // namespace

void VadContextFree::operator()(whisper_vad_context* context) const { whisper_vad_free(context); }

std::expected<std::filesystem::path, std::string> install_vad_model(const std::filesystem::path& data_dir) {
  const std::filesystem::path folder = data_dir / "vad";
  const std::filesystem::path installed = folder / VAD_MODEL_FILE;
  std::error_code error;
  // The content of a copy of the right size is trusted, not compared.
  if (std::filesystem::file_size(installed, error) == VAD_MODEL_BYTES && !error) return installed;

  // An existing folder is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(failure("create", folder, error));
  const std::filesystem::path staging = std::filesystem::path(installed).replace_extension("partial");
  // A staging file left by an earlier start that was cut off.
  std::filesystem::remove(staging, error);
  // A missing staging file sets no error, so only a real failure to delete stops the install.
  if (error) return std::unexpected(failure("remove", staging, error));
  const auto model = embedded_vad_model();
  const std::string_view bytes(reinterpret_cast<const char*>(model.data()), model.size());
  // The installed name is touched only after the whole staging write has succeeded.
  if (auto written = write_new_file_flushed(staging, bytes); !written) {
    return std::unexpected(failure("write", staging, written.error()));
  }
  if (auto replaced = replace_file(staging, installed); !replaced) {
    return std::unexpected(failure("rename", staging, replaced.error()));
  }
  return installed;
}

std::expected<VadModel, std::string> load_vad(const std::filesystem::path& data_dir) {
  const auto installed = install_vad_model(data_dir);
  if (!installed) return std::unexpected(std::format("staging the model failed: {}", installed.error()));
  // whisper.cpp takes a narrow C string, so a path with no UTF-8 form is refused rather than
  // passed mangled.
  const std::optional<std::string> path = unicode_path_text(*installed);
  if (!path) return std::unexpected(std::format("model path is not UTF-8: {}", lossy_path_text(*installed)));

  load_ggml_backends_once();
  whisper_vad_context_params params = whisper_vad_default_context_params();
  params.n_threads = 2;
  params.use_gpu = false;
  params.gpu_device = 0;
  // A null context means the load failed; otherwise VadModel owns it and frees it through
  // VadContextFree.
  VadModel model(whisper_vad_init_from_file_with_params(path->c_str(), params));
  if (model == nullptr) {
    return std::unexpected(std::format("loading the model failed: whisper.cpp could not load {}", *path));
  }
  return model;
}

std::expected<VadReport, std::string> detect_speech(VadModel& model, std::span<const float> samples) {
  // Taken before detection, so took_ms covers detection, segmentation and summing.
  const auto start = std::chrono::steady_clock::now();
  if (!whisper_vad_detect_speech(model.get(), samples.data(), static_cast<int>(samples.size()))) {
    return std::unexpected("detect_speech failed: whisper.cpp could not compute the speech probabilities");
  }

  VadReport report;
  const std::span<const float> probs(whisper_vad_probs(model.get()),
                                     static_cast<std::size_t>(std::max(whisper_vad_n_probs(model.get()), 0)));
  for (const float prob : probs) report.max_prob = std::max(report.max_prob, prob);

  // The unique_ptr frees the segments on every return below.
  const VadSegments segments(whisper_vad_segments_from_probs(model.get(), segmentation_params()),
                             whisper_vad_free_segments);
  if (segments == nullptr) {
    return std::unexpected("segments_from_probabilities failed: whisper.cpp could not form speech segments");
  }
  report.segments = whisper_vad_segments_n_segments(segments.get());
  for (int i = 0; i < report.segments; ++i) {
    // Segment times are in centiseconds.
    const float start_cs = whisper_vad_segments_get_segment_t0(segments.get(), i);
    const float end_cs = whisper_vad_segments_get_segment_t1(segments.get(), i);
    // A segment from 12.5 to 87.5 centiseconds adds (87.5 − 12.5) × 10 = 750 ms.
    report.speech_ms += (end_cs - start_cs) * 10.0f;
  }
  // duration<float> counts seconds, hence × 1000.
  report.took_ms = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count() * 1000.0f;
  report.has_speech = report.segments > 0;
  return report;
}

}  // namespace sprelo
