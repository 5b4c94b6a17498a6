#pragma once
// Bringing the program's two windows to the screen: the settings window
// "main" and the user manual "manual". Each is found by its label every time
// and built again when the user has closed it; a second request raises the
// open one. Every failure of a window operation is ignored: the user sees no
// message and the caller gets no error. Call on the main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/settings.h"
#include "winshell/web_shell.h"

namespace sprelo {

// Whether the application's assets hold a file of exactly that name.
using AssetLookup = std::function<bool(std::string_view name)>;

// What the manual needs beside the shell: the assets, to find a page in the
// interface language, and the data directory, for the stored theme.
struct ManualSources {
  AssetLookup asset_exists;
  std::filesystem::path data_dir;
};

// The settings window as built again after the user closed it: "index.html",
// titled with the product name, 760 x 600, at least 520 x 420, not centred.
WindowSpec main_window_spec();

// Raises the settings window, or builds it when it is gone.
void show_main_window(WebShell& shell);

// The script that sets the root element's data-theme ("dark" or "light"), or
// removes it for the system theme; it runs again at DOMContentLoaded when the
// document has no root element yet.
std::string theme_script(Theme theme);

// The script that sets the root element's lang and dir in the same way.
std::string lang_dir_script(std::string_view code, std::string_view direction);

// The manual page for the interface language and the language code its
// script sets: "manual.{lang}.html" when the assets hold it, otherwise
// "manual.html" with "en".
struct ManualPage {
  std::string page;
  std::string code;

  bool operator==(const ManualPage&) const = default;
};
ManualPage manual_page_for(std::string_view ui_language, const AssetLookup& asset_exists);

// The address to navigate an open manual to, or none when it already shows
// the page (its path, without query or fragment, ends in "/" and the page)
// or the address has no "scheme://host/" form to resolve the page against.
std::optional<std::string> manual_navigation(std::string_view current_address, std::string_view page);

// Opens the manual in the interface language with the stored theme, or
// brings the open one up to date without reloading it: the page, the title
// and the theme, language and direction, then raises it.
void open_manual_window(WebShell& shell, const ManualSources& sources);

}  // namespace sprelo
