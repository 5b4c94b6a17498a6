/*
 * Holds the interface's default English texts, each keyed by a dotted identifier whose first part
 * groups it by where it is shown: dialogs, endpoint checks, language names, notices, the
 * model-pairing panel, the status line, the tray and more. ui_text_catalog exposes the whole table
 * as a read-only span. Words in braces such as {lang}, {error} or {rec_file} are named
 * placeholders that callers fill by name, as translate_with does in status_line.cpp. The status.*
 * texts are word for word the fallbacks status_line.cpp passes to translate and translate_with, so
 * changing one without the other lets the two disagree.
 */
#include "core/i18n/catalog.h"

#include <array>

namespace sprelo {
namespace {

// std::to_array with an explicit UiTextEntry converts each braced initializer and deduces the
// array length from the list, so an entry is added or removed without touching any size. A key may
// carry a second text: pair.download_multilingual has two that differ only in "needs" against
// "need". The list.separator and list.and entries are the pieces for joining several names, with
// {init} as the joined front and {last} as the final name.
constexpr auto CATALOG = std::to_array<UiTextEntry>({
    {"credentials.refused", "Windows credential storage refused this (error {error})"},

    {"dialog.already_running.windows",
     "Sprelo is already running.\n\nIts icon is in the notification area beside the clock, possibly under the ^ arrow. "
     "Right-click it for settings, or press your hotkey to dictate."},
    {"dialog.cpu_unsupported",
     "Sprelo cannot run on this PC.\n\nIts speech engine requires a CPU with AVX2 support, which this processor does "
     "not have. This is a hardware limit, not something Sprelo's settings can work around."},
    {"dialog.history_off", "Stop keeping recent dictations, and delete the ones already saved?"},
    {"dialog.history_title", "Sprelo history"},
    {"dialog.restart.title", "Sprelo needs to restart"},
    {"dialog.restart.model",
     "Sprelo is still using {from} and will keep using it until it restarts.\n\nThe speech model is loaded once, when "
     "Sprelo starts, so switching to {to} cannot take effect while it is running.\n\nRestart now and use {to}?\nChoose "
     "No to keep using {from}. Your other changes are saved either way."},
    {"dialog.restart.threads",
     "Sprelo is still using the thread count it started with.\n\nWorker threads are set when the speech model is "
     "loaded, so the new count cannot take effect while Sprelo is running.\n\nRestart now to apply it?\nChoose No to "
     "keep the current setting. Your other changes are saved either way."},

    {"endpoint.ok", "answered, and accepted the key"},
    {"endpoint.rejected_key", "answered, but refused the key; the endpoint is fine and the key is wrong or missing"},
    {"endpoint.rate_limited",
     "answered and the key is good, but this account is rate limited right now; free tiers meter per minute"},
    {"endpoint.rate_limited_for",
     "answered and the key is good, but this account is rate limited right now; it asks for {seconds} seconds"},
    {"endpoint.answered", "answered with HTTP {status}; if that is 404, check whether the base URL needs or already has /v1"},
    {"endpoint.no_answer", "nothing answered; check the host, the port, and whether the server is running"},
    {"endpoint.not_stored", "nothing is stored yet"},

    {"language.en", "English"},
    {"language.es", "Spanish"},
    {"language.fr", "French"},
    {"language.ar", "Arabic"},
    {"language.hi", "Hindi"},
    {"language.ur", "Urdu"},
    {"language.bn", "Bengali"},

    {"list.separator", ", "},
    {"list.and", "{init} and {last}"},

    {"log.delete_failed", "could not delete the diagnostic log: {error}"},
    {"llm.server_missing",
     "Smart-fix is not available in this copy of Sprelo: its local model server is missing ({path}). Dictations are "
     "cleaned up by the rules only."},

    {"machine.pc", "PC"},

    {"manual.title", "Sprelo user manual"},

    {"model.english_only_install",
     "{name} is English-only, so the languages you selected will be mistranscribed. Install a multilingual model to "
     "dictate in them."},
    {"model.english_only_restart",
     "{name} is English-only, so the languages you selected will be mistranscribed. Restart Sprelo to load {next}."},
    {"model.quality.recommended", "recommended for your machine"},
    {"model.quality.fallback", "fallback for limited hardware, accuracy is noticeably lower"},
    {"model.quality.slow", "slow on this machine, better with a faster CPU or GPU"},
    {"model.reason.responsive",
     "chosen to stay responsive on this machine; a faster CPU or more memory would allow a more accurate model"},
    {"model.reason.gpu", "your graphics hardware runs the most accurate model faster than the processor runs a small one"},
    {"model.reason.fast", "this machine measured fast enough for the larger, more accurate model"},
    {"model.reason.latency", "the most accurate model that still keeps dictation quick here"},
    {"model.reason.floor", "this machine is below the supported memory floor; running the smallest model available"},

    {"notice.failed", "Dictation failed, nothing inserted"},
    {"notice.audio", "Microphone problem, nothing inserted"},
    {"notice.stt", "Transcription failed, nothing inserted"},
    {"notice.implausible", "Could not transcribe that"},
    {"notice.only_filler", "Only filler words, nothing inserted"},
    {"notice.nothing_heard", "Nothing was heard, check your mic"},
    {"notice.muted", "Microphone is muted, nothing heard"},
    {"notice.no_speech", "No speech in that recording"},
    {"notice.quiet", "Mic level too low, nothing heard"},
    {"notice.needs_model", "{lang} needs a model, open Sprelo"},
    {"notice.self_focus", "Sprelo was in front, nothing inserted"},
    {"notice.self_focus_retry", "Sprelo was in front, nothing inserted. Tap the hotkey to retry"},
    {"notice.secure_field", "Password field, nothing inserted"},
    {"notice.capture_failed", "Microphone did not start"},
    {"notice.not_inserted_retry", "Not inserted, tap the hotkey to retry"},
    {"notice.elevated_retry", "Window runs as administrator, nothing inserted. Tap the hotkey to retry"},
    {"notice.transcribe_retry", "Could not transcribe, tap to retry"},
    {"notice.busy_voice_note", "Busy writing a voice note, nothing recorded"},

    {"open.failed", "could not open {place}: {error}"},

    {"pair.restart",
     "Sprelo is still using {loaded}, which is English-only, so the hotkey refuses {langs} for now. {serving} is on "
     "this PC and serves {langs}. Restart Sprelo to start using it."},
    {"pair.restart_button", "Restart Sprelo now"},
    {"pair.download_none",
     "No speech model is on this {machine} yet, so the hotkey cannot dictate. Download {rec_file} below. When it "
     "finishes, Sprelo starts using it."},
    {"pair.download_multilingual",
     "{langs} needs a multilingual model, and none is on this {machine} yet. Download {rec_file} below. When it "
     "finishes, Sprelo starts using it.",
     "{langs} need a multilingual model, and none is on this {machine} yet. Download {rec_file} below. When it "
     "finishes, Sprelo starts using it."},
    {"pair.download_english_only",
     "{model} is English-only, so it cannot type {langs}. Until a multilingual model is on this {machine}, the hotkey "
     "refuses {langs} and English keeps working. Download {rec_file} below. When it finishes, a Restart button "
     "appears here, and restarting switches Sprelo to it."},
    {"pair.download_button", "Download {rec_file} ({size})"},
    {"pair.an_english_model", "an English-only model"},
    {"pair.a_multilingual_model", "A multilingual model"},

    {"status.need_model", "Sprelo needs its speech model before it can hear you. Download it here."},
    {"status.mismatch",
     "Language and model don't match: {lang} needs a multilingual model. Change the model here."},
    {"status.ready", "All good! {how}"},
    {"status.ready.hold_one", "Hold {hotkey} for {lang}."},
    {"status.ready.hold_two", "Hold {hotkey} for {lang}, Shift + {hotkey} for {lang2}."},

    {"tray.routing", "Sending to your own endpoint, off this device"},
    {"tray.lang.primary", "Hotkey: {lang}"},
    {"tray.lang.secondary", "Shift + hotkey: {lang}"},
    {"tray.lang.swap", "Swap them"},
    {"tray.mode.hold", "Hold to talk"},
    {"tray.mode.toggle", "Press to start, press again to stop"},
    {"tray.history", "Keep history on this device"},
    {"tray.manual", "User manual"},
    {"tray.open", "Open Sprelo"},
    {"tray.quit", "Quit Sprelo"},
    {"tray.tip.starting", "Sprelo. Starting, the hotkey is not ready yet"},
    {"tray.tip.one", "Sprelo. Dictates in {lang}"},
    {"tray.tip.two", "Sprelo. Hotkey: {lang}, Shift: {lang2}"},
    {"tray.tip.routed", "{base}. Sending to your own endpoint, off this device"},
    {"tray.tip.ended", "Sprelo. Dictation is not running: {reason}"},
    {"webview.unavailable",
     "The settings window cannot open: the Microsoft Edge WebView2 Runtime that draws it is missing or failed to "
     "start (error {error}).\n\nDictation and the tray icon keep working. Install the WebView2 Runtime from {url}, "
     "then open the settings again."},
    {"webview.unavailable_manual",
     "The user manual cannot open: the Microsoft Edge WebView2 Runtime that draws it is missing or failed to "
     "start (error {error}).\n\nDictation and the tray icon keep working. Install the WebView2 Runtime from {url}, "
     "then open the manual again."},
});

}  // namespace

// The span points into a namespace-scope constexpr array with static storage duration, so it stays
// valid for the whole run and needs no owner.
std::span<const UiTextEntry> ui_text_catalog() { return CATALOG; }

}  // namespace sprelo
