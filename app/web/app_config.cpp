/*
 * Builds the program's fixed AppContext from compiled-in constants: the identity, one main window,
 * the configured policy, the digest of the bridge script, a single capability and the asset table.
 * parse_semantic_version checks the version text, and script_digest_source turns a script into a
 * CSP hash source through a local base64 encoder. build_app_context calls value() on the parsed
 * APP_VERSION, so the constant must parse or building throws. permits later answers each
 * capability query against the built context.
 */
#include "app/web/app_config.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/models/sha256.h"
#include "winshell/web_bridge.h"

namespace sprelo {
namespace {

// The shell's default permission set of each of its nine areas, by the
// operations' roles.
std::vector<PermissionArea> default_permissions() {
  // Area and operation names are string literals, which have static storage, so PermissionArea can
  // hold them as string_views without owning them.
  return {
      {"application",
       {"name", "version", "identifier", "shell_version", "package_type", "supports_multiple_windows",
        "register_listener", "remove_listener"}},
      {"events", {"emit", "emit_to", "listen", "unlisten"}},
      {"images", {"from_bytes", "from_path", "from_rgba", "rgba", "size"}},
      {"menus",
       {"new", "create_default", "get", "items", "append", "prepend", "insert", "remove", "remove_at", "text",
        "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_accelerator", "set_icon", "popup",
        "set_as_app_menu", "set_as_window_menu", "set_as_help_menu", "set_as_windows_menu"}},
      {"paths", {"resolve_directory", "resolve", "normalize", "join", "dirname", "basename", "extname", "is_absolute"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_template", "set_menu",
        "set_tooltip", "set_title", "set_visible", "set_show_menu_on_left_click", "set_temp_dir_path"}},
      {"web_views", {"list", "position", "size", "toggle_devtools"}},
      {"windows",
       {"list",
        "inner_size",
        "outer_size",
        "inner_position",
        "outer_position",
        "scale_factor",
        "current_monitor",
        "primary_monitor",
        "available_monitors",
        "monitor_from_point",
        "cursor_position",
        "theme",
        "title",
        "activity_name",
        "scene_identifier",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "toggle_maximize"}},
  };
}

// Each group of up to three bytes becomes four characters of the standard alphabet, and a short
// last group is padded with '='. Example: the single byte 'M' (0x4D) gives n = 1 and group
// 0x4D0000; k = 0 and 1 take the 6-bit slices 19 and 16, 'T' and 'Q', and k = 2 and 3 exceed n,
// giving "TQ==".
std::string base64(std::string_view bytes) {
  constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Missing bytes of a short group are shifted in as zeros, so every group holds 24 bits.
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    // A group of n real bytes yields n + 1 data characters, which is why k <= n selects them.
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? ALPHABET[(group >> (18 - 6 * k)) & 0x3f] : '=';
  }
  return out;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::uint32_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? text.find('.') : text.size();
    if (end == std::string_view::npos || end == 0) return std::nullopt;
    const std::string_view digits = text.substr(0, end);
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *parts[i]);
    if (error != std::errc{} || stop != digits.data() + digits.size() || (digits.size() > 1 && digits[0] == '0')) {
      return std::nullopt;
    }
    // Drops the digits and, after major and minor, the dot that followed them.
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  return version;
}

// The hex digest is turned back into raw bytes two digits at a time, because a CSP hash source is
// base64 of the raw digest, not of its hex text.
std::string script_digest_source(std::string_view script) {
  Sha256 hasher;
  hasher.update(script);
  const std::string hex = hasher.finish_hex();
  std::string raw;
  for (std::size_t i = 0; i < hex.size(); i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return "'sha256-" + base64(raw) + "'";
}

// The digest is taken from the same bridge_script() text that is stored in the context, so served
// policies name exactly that script. The table is copied into the context, but it only views its
// entries, so they must outlive the context. The window here is centred, unlike main_window_spec,
// which rebuilds the main window uncentred.
AppContext build_app_context(AssetTable assets) {
  AppContext context{
      .identity =
          {
              .product_name = std::string(PRODUCT_NAME),
              .version_text = std::string(APP_VERSION),
              .version = parse_semantic_version(APP_VERSION).value(),
              .identifier = std::string(APP_IDENTIFIER),
              .frontend_folder = "./ui",
              .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                               "icons/icon.ico"},
          },
      .windows = {{
          .spec =
              {
                  .label = std::string(MAIN_WINDOW),
                  .page = "index.html",
                  .title = std::string(PRODUCT_NAME),
                  .width = 760,
                  .height = 600,
                  .min_width = 520,
                  .min_height = 420,
                  .centred = true,
                  .startup_script = std::nullopt,
              },
          .create_at_start = true,
          .visible = true,
      }},
      .security_policy = std::string(CONTENT_SECURITY_POLICY),
      .script_digests = {script_digest_source(bridge_script())},
      .capability =
          {
              .identifier = "default",
              .windows = {std::string(MAIN_WINDOW)},
              .areas = default_permissions(),
          },
      .bridge_script = std::string(bridge_script()),
      .assets = assets,
  };
  return context;
}

void app_context_thread_main(AssetTable assets, std::promise<AppContext> result) {
  // Fulfils the promise exactly once; the waiting thread's future then receives the whole context.
  result.set_value(build_app_context(assets));
}

// Grants only when the window is listed, the area exists by name and it contains the operation,
// all by exact, case-sensitive comparison. Example: the main window with "events"/"emit" is
// granted, "events"/"close" is not, and any unlisted window is refused before the areas are
// searched.
bool permits(const Capability& capability, std::string_view window, std::string_view area,
             std::string_view operation) {
  if (std::ranges::find(capability.windows, window) == capability.windows.end()) return false;
  const auto found = std::ranges::find(capability.areas, area, &PermissionArea::name);
  return found != capability.areas.end() && std::ranges::find(found->operations, operation) != found->operations.end();
}

}  // namespace sprelo
