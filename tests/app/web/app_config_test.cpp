/*
 * Checks the application context built from the embedded assets: the product identity, the single
 * main window, the base content policy, the bridge script and its digest, and the capability table
 * that grants shell operations by window label. It also checks that app_context_thread_main
 * delivers the same context through a promise, that version strings parse only in strict
 * three-number form, and the format of script digests.
 */
#include "app/web/app_config.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "winshell/web_bridge.h"

namespace sprelo {
namespace {

TEST(BuildAppContext, HoldsTheIdentityTheMainWindowAndThePolicy) {
  const AppContext context = build_app_context(embedded_assets());
  EXPECT_EQ(context.identity.product_name, "Sprelo");
  EXPECT_EQ(context.identity.version_text, "0.5.0");
  EXPECT_EQ(context.identity.version, (SemanticVersion{0, 5, 0}));
  EXPECT_EQ(context.identity.identifier, "app.sprelo.desktop");
  ASSERT_EQ(context.windows.size(), 1u);
  const ConfiguredWindow& main = context.windows[0];
  // Positional fields: label, page, title, width 760, height 600, minimum 520 by 420, centred, and
  // no startup script.
  EXPECT_EQ(main.spec, (WindowSpec{"main", "index.html", "Sprelo", 760, 600, 520, 420, true, std::nullopt}));
  EXPECT_TRUE(main.create_at_start);
  EXPECT_TRUE(main.visible);
  // The base policy has no nonce and no digest; serve_request adds both to the policy it sends
  // with each page.
  EXPECT_EQ(context.security_policy,
            "default-src 'self'; img-src 'self' data:; media-src 'self' data:; font-src 'self' data:; "
            "style-src 'self' 'unsafe-inline'; script-src 'self'");
  EXPECT_EQ(context.bridge_script, bridge_script());
  // The only script digest is the bridge script's, which lets the injected bridge run under
  // script-src.
  EXPECT_EQ(context.script_digests, std::vector<std::string>{script_digest_source(bridge_script())});
}

TEST(BuildAppContext, GrantsTheShellsNinetyTwoOperationsToTheMainWindowOnly) {
  const AppContext context = build_app_context(embedded_assets());
  std::size_t operations = 0;
  // The operations are summed over every area, so the 92 counts all areas together.
  for (const PermissionArea& area : context.capability.areas) operations += area.operations.size();
  EXPECT_EQ(context.capability.areas.size(), 9u);
  EXPECT_EQ(operations, 92u);
  EXPECT_TRUE(permits(context.capability, "main", "events", "listen"));
  EXPECT_TRUE(permits(context.capability, "main", "windows", "toggle_maximize"));
  // Permission depends on the window label as well: the same area and operation are refused for
  // "manual".
  EXPECT_FALSE(permits(context.capability, "manual", "events", "listen"));
  // A known area does not grant operations it does not list, and an area not in the table grants
  // nothing.
  EXPECT_FALSE(permits(context.capability, "main", "events", "invoke"));
  EXPECT_FALSE(permits(context.capability, "main", "shell", "open"));
}

TEST(AppContextThreadMain, HandsTheConfigurationToTheWaitingThread) {
  std::promise<AppContext> promise;
  std::future<AppContext> result = promise.get_future();
  // The promise is moved into the thread, which fulfils it; joining first means get does not
  // block.
  std::thread builder(app_context_thread_main, embedded_assets(), std::move(promise));
  builder.join();
  EXPECT_EQ(result.get().identity.version_text, "0.5.0");
}

TEST(ParseSemanticVersion, TakesThreePlainNumbers) {
  EXPECT_EQ(parse_semantic_version("0.5.0"), (SemanticVersion{0, 5, 0}));
  EXPECT_EQ(parse_semantic_version("12.0.345"), (SemanticVersion{12, 0, 345}));
  // Rejected: empty, too few or too many parts, a leading zero, letters, an empty part, a trailing
  // dot and a sign.
  for (const char* bad : {"", "0.5", "0.5.0.1", "0.05.0", "a.b.c", "0..0", "0.5.", "-1.0.0"}) {
    EXPECT_EQ(parse_semantic_version(bad), std::nullopt) << bad;
  }
}

TEST(ScriptDigestSource, IsTheBase64OfTheSha256InQuotes) {
  // The source is the quoted form a content policy takes, 'sha256-' followed by the base64 of the
  // digest.
  EXPECT_EQ(script_digest_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_digest_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

}  // namespace
}  // namespace sprelo
