#pragma once
// The fixed description from which the web-view shell is built: the
// program's identity, its one configured window ("main"), the content
// security policy of its pages with the digests of the shell's own injected
// script, the one capability that grants the shell's operations to "main",
// the bridge script and the embedded asset table. Built once per process on
// a thread of its own and read-only afterwards.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/web/assets.h"
#include "winshell/web_shell.h"

namespace sprelo {

inline constexpr std::string_view PRODUCT_NAME = "Sprelo";
inline constexpr std::string_view APP_VERSION = "0.5.0";
inline constexpr std::string_view APP_IDENTIFIER = "app.sprelo.desktop";

// The pages' policy as configured; serving adds a style nonce and the
// script digests (serving.h).
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; img-src 'self' data:; media-src 'self' data:; font-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self'";

struct SemanticVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  bool operator==(const SemanticVersion&) const = default;
};

struct AppIdentity {
  std::string product_name;
  std::string version_text;
  SemanticVersion version;
  std::string identifier;
  // The source folder whose files make up the asset table.
  std::string frontend_folder;
  // Packaging inputs, named only.
  std::vector<std::string> bundle_icons;
};

// A window of the configuration; everything not here is the shell's default.
struct ConfiguredWindow {
  WindowSpec spec;
  bool create_at_start = false;
  bool visible = false;
};

struct PermissionArea {
  std::string_view name;
  std::vector<std::string_view> operations;
};

// Shell operations granted to the listed windows while they show the
// program's own pages. The program's commands are not among them.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<PermissionArea> areas;
};

struct AppContext {
  AppIdentity identity;
  std::vector<ConfiguredWindow> windows;
  std::string security_policy;
  // "'sha256-…'" sources of the shell's injected scripts, for script-src.
  std::vector<std::string> script_digests;
  Capability capability;
  std::string bridge_script;
  AssetTable assets;
};

// The whole configuration over the given asset table; cannot fail.
AppContext build_app_context(AssetTable assets);

// The body of the start-up thread that builds the configuration: builds it
// and hands it to the waiting thread through `result`.
void app_context_thread_main(AssetTable assets, std::promise<AppContext> result);

// "major.minor.patch" of plain decimal numbers, or none.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Whether the capability grants `area`/`operation` to the window `window`.
bool permits(const Capability& capability, std::string_view window, std::string_view area,
             std::string_view operation);

// The CSP source of a script's SHA-256 digest: "'sha256-" + base64 + "'".
std::string script_digest_source(std::string_view script);

}  // namespace sprelo
