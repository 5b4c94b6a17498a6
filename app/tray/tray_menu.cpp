/*
 * Decides the tray's menu entries and tooltip text from the stored settings and a TrayState alone,
 * without touching the shell. Small helpers build each entry kind with its id, translated text and
 * check mark. Each text has an English fallback that is passed to translate or translate_with.
 */
#include "app/tray/tray_menu.h"

#include "core/i18n/language_names.h"
#include "core/i18n/strings.h"

namespace sprelo {
namespace {

// Information and action entries are never checked; only check entries carry a mark.
TrayMenuEntry information(std::string_view id, std::string text) {
  return {.kind = TrayMenuEntry::Kind::Information, .id = std::string(id), .text = std::move(text), .checked = false};
}

TrayMenuEntry action(std::string_view id, std::string text) {
  return {.kind = TrayMenuEntry::Kind::Action, .id = std::string(id), .text = std::move(text), .checked = false};
}

TrayMenuEntry check(std::string_view id, std::string text, bool checked) {
  return {.kind = TrayMenuEntry::Kind::Check, .id = std::string(id), .text = std::move(text), .checked = checked};
}

// A default-constructed entry is what the menu treats as a separator.
TrayMenuEntry separator() { return {}; }

}  // namespace

std::vector<TrayMenuEntry> tray_menu_entries(const Settings& settings, bool sends_off_device) {
  std::vector<TrayMenuEntry> entries;
  // The routing line comes first so it sits at the top of the menu whenever dictations leave the
  // machine.
  if (sends_off_device) {
    entries.push_back(information(TRAY_ROUTING, translate("tray.routing", "Sending to your own endpoint, off this device")));
    entries.push_back(separator());
  }
  // The two language lines and the swap action appear only with a secondary language, matching
  // swap_languages_for_session, which does nothing without one.
  if (settings.secondary_language) {
    entries.push_back(information(
        TRAY_LANG_PRIMARY,
        translate_with("tray.lang.primary", "Hotkey: {lang}",
                       {{"lang", language_display_name(settings.primary_language)}})));
    entries.push_back(information(
        TRAY_LANG_SECONDARY,
        translate_with("tray.lang.secondary", "Shift + hotkey: {lang}",
                       {{"lang", language_display_name(*settings.secondary_language)}})));
    entries.push_back(action(TRAY_LANG_SWAP, translate("tray.lang.swap", "Swap them")));
    entries.push_back(separator());
  }
  // Exactly one mode is checked. With hotkey.toggle false, "Hold to talk" is checked and the
  // toggle entry is not; with true, the other way round.
  entries.push_back(check(TRAY_MODE_HOLD, translate("tray.mode.hold", "Hold to talk"), !settings.hotkey.toggle));
  entries.push_back(check(TRAY_MODE_TOGGLE, translate("tray.mode.toggle", "Press to start, press again to stop"),
                          settings.hotkey.toggle));
  entries.push_back(
      check(TRAY_HISTORY, translate("tray.history", "Keep history on this device"), settings.history_enabled));
  entries.push_back(separator());
  entries.push_back(action(TRAY_MANUAL, translate("tray.manual", "User manual")));
  entries.push_back(action(TRAY_OPEN, translate("tray.open", "Open Sprelo")));
  entries.push_back(action(TRAY_QUIT, translate("tray.quit", "Quit Sprelo")));
  return entries;
}

std::string tray_tooltip_text(const Settings& settings, const TrayState& state) {
  // The ended reason wins over everything: a live hotkey with an ended runtime still shows
  // "Dictation is not running".
  if (state.runtime_ended) {
    return translate_with("tray.tip.ended", "Sprelo. Dictation is not running: {reason}",
                          {{"reason", *state.runtime_ended}});
  }
  if (!state.hotkey_live) return translate("tray.tip.starting", "Sprelo. Starting, the hotkey is not ready yet");
  // The two texts are filled apart: one expression with both placeholder
  // lists gives GCC a false alarm about a dangling temporary.
  Placeholders names = {{"lang", language_display_name(settings.primary_language)}};
  std::string base;
  // With two languages the names list gets a second pair, "lang2", and the "tray.tip.two" text;
  // otherwise only "lang" is filled.
  if (settings.secondary_language) {
    names.push_back({"lang2", language_display_name(*settings.secondary_language)});
    base = translate_with("tray.tip.two", "Sprelo. Hotkey: {lang}, Shift: {lang2}", names);
  } else {
    base = translate_with("tray.tip.one", "Sprelo. Dictates in {lang}", names);
  }
  // The routing sentence wraps the whole language text as its {base} placeholder.
  if (!state.sends_off_device) return base;
  return translate_with("tray.tip.routed", "{base}. Sending to your own endpoint, off this device",
                        {{"base", std::move(base)}});
}

}  // namespace sprelo
