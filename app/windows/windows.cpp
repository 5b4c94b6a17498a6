/*
 * Opens, raises and refreshes the settings and manual windows through WebShell, finding each by
 * its label. The manual's page is chosen by interface language, falling back to English. One
 * startup script, built from two fixed JavaScript heads plus quoted values, applies the stored
 * theme, the language and the direction. When the manual is already open, that same script runs in
 * place, and the window is navigated only if it shows a different page.
 */
#include "app/windows/windows.h"

#include <format>

#include "core/i18n/strings.h"
#include "core/store/settings_file.h"

namespace sprelo {
namespace {

inline constexpr std::string_view PRODUCT_NAME = "Sprelo";
inline constexpr std::string_view MAIN_PAGE = "index.html";
inline constexpr std::string_view MANUAL_PAGE = "manual.html";

// Each script applies its values at once, or once the document has a root element.
inline constexpr std::string_view THEME_SCRIPT_HEAD =
    "(function(t){function a(){var e=document.documentElement;if(!e)return false;if(t)e.dataset.theme=t;else "
    "delete e.dataset.theme;return true}if(!a())document.addEventListener('DOMContentLoaded',a,{once:true})})(";
inline constexpr std::string_view LANG_DIR_SCRIPT_HEAD =
    "(function(l,d){function a(){var e=document.documentElement;if(!e)return false;e.lang=l;e.dir=d;return "
    "true}if(!a())document.addEventListener('DOMContentLoaded',a,{once:true})})('";

// A settings file that fails to load gives the system theme rather than an error.
Theme stored_theme(const std::filesystem::path& data_dir) {
  const auto loaded = load_settings(data_dir);
  return loaded ? loaded->settings.theme : Theme::System;
}

}  // namespace

WindowSpec main_window_spec() {
  return {.label = std::string(MAIN_WINDOW),
          .page = std::string(MAIN_PAGE),
          .title = std::string(PRODUCT_NAME),
          .width = 760,
          .height = 600,
          .min_width = 520,
          .min_height = 420,
          .centred = false,
          .startup_script = std::nullopt};
}

void show_main_window(WebShell& shell) {
  if (!shell.has_window(MAIN_WINDOW)) {
    // A newly built window is not raised separately; building returns at once.
    shell.build_window(main_window_spec());
    return;
  }
  shell.raise_window(MAIN_WINDOW);
}

// The value is written as a JavaScript literal: quoted for dark and light, and null otherwise,
// which the script turns into removing data-theme. Example: Theme::Dark yields the head followed
// by "'dark');".
std::string theme_script(Theme theme) {
  std::string_view value = "null";
  if (theme == Theme::Dark) value = "'dark'";
  if (theme == Theme::Light) value = "'light'";
  return std::format("{}{});", THEME_SCRIPT_HEAD, value);
}

// The code and direction are placed between single quotes without escaping, so they must contain
// no quote; the callers pass a language code and "rtl" or "ltr".
std::string lang_dir_script(std::string_view code, std::string_view direction) {
  return std::format("{}{}','{}');", LANG_DIR_SCRIPT_HEAD, code, direction);
}

// English never probes the assets. Example: "de" with manual.de.html present gives that page and
// "de"; without that file it gives manual.html and "en", so the lang set by the script matches the
// page shown.
ManualPage manual_page_for(std::string_view ui_language, const AssetLookup& asset_exists) {
  if (ui_language != "en") {
    std::string localized = std::format("manual.{}.html", ui_language);
    if (asset_exists(localized)) return {.page = std::move(localized), .code = std::string(ui_language)};
  }
  return {.page = std::string(MANUAL_PAGE), .code = "en"};
}

std::optional<std::string> manual_navigation(std::string_view current_address, std::string_view page) {
  const std::size_t scheme_end = current_address.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::size_t path_start = current_address.find('/', scheme_end + 3);
  if (path_start == std::string_view::npos) return std::nullopt;
  const std::string_view path =
      current_address.substr(path_start, current_address.find_first_of("?#", path_start) - path_start);
  const std::string ending = std::format("/{}", page);
  if (path.ends_with(ending)) return std::nullopt;
  // Keeps everything up to and including the path's last '/', replacing the current file name.
  return std::format("{}{}", current_address.substr(0, path_start + path.rfind('/') + 1), page);
}

void open_manual_window(WebShell& shell, const ManualSources& sources) {
  const ManualPage manual = manual_page_for(current_ui_language(), sources.asset_exists);
  const std::string script = theme_script(stored_theme(sources.data_dir)) +
                             lang_dir_script(manual.code, manual.code == "ar" ? "rtl" : "ltr");
  const std::string title = translate("manual.title", "Sprelo user manual");

  if (!shell.has_window(MANUAL_WINDOW)) {
    shell.build_window({.label = std::string(MANUAL_WINDOW),
                        .page = manual.page,
                        .title = title,
                        .width = 760,
                        .height = 680,
                        .min_width = 420,
                        .min_height = 360,
                        .centred = false,
                        .startup_script = script});
    return;
  }
  // When the address is unavailable or has no usable form, the page is left as it is, but the
  // title, script and raise still run.
  if (const auto address = shell.window_address(MANUAL_WINDOW)) {
    if (const auto target = manual_navigation(*address, manual.page)) shell.navigate_window(MANUAL_WINDOW, *target);
  }
  shell.set_window_title(MANUAL_WINDOW, title);
  shell.run_window_script(MANUAL_WINDOW, script);
  shell.raise_window(MANUAL_WINDOW);
}

}  // namespace sprelo
