/*
 * Checks serve_request, which maps a request path onto the embedded asset table and answers with
 * status, content type, body and content policy. HTML pages get a fresh nonce on every load,
 * written both into the page's style nonce placeholder and into the policy's style-src, while
 * other assets carry no policy. Paths that could climb out of the asset root, or that hold bad
 * percent escapes, are refused with 400, and a missing asset is a 404; AssetTable::exact is the
 * lookup without any fall-back.
 */
#include "app/web/serving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/web/app_config.h"
#include "app/web/assets.h"

namespace sprelo {
namespace {

// Reads the file from the source UI folder so responses are compared with the files on disk; a
// missing file reads as empty, which the tests assert against.
std::string ui_file(const std::string& relative) {
  std::ifstream in(std::filesystem::path(SPRELO_UI_DIR) / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The nonce named in a policy's style-src.
std::string policy_nonce(const std::string& policy) {
  // Returns the text between "'nonce-" and the next quote, 7 being the length of that prefix;
  // "style-src 'nonce-ab12'" gives "ab12", and a policy without a nonce gives "".
  const std::size_t at = policy.find("'nonce-");
  if (at == std::string::npos) return {};
  return policy.substr(at + 7, policy.find('\'', at + 7) - at - 7);
}

TEST(ServeRequest, AnswersEachPathWithItsAssetAndContentType) {
  const AppContext context = build_app_context(embedded_assets());
  const struct {
    const char* path;
    const char* file;
    const char* content_type;
  } cases[] = {
      {"/", "index.html", "text/html"},
      {"", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/manual", "manual.html", "text/html"},
      {"/manual/", "manual.html", "text/html"},
      {"/manua%6C.html", "manual.html", "text/html"},
      {"/no-such-page", "index.html", "text/html"},
      {"/app.js", "app.js", "text/javascript"},
      {"/i18n.js", "i18n.js", "text/javascript"},
      {"/manual.js", "manual.js", "text/javascript"},
      {"/i18n/en.json", "i18n/en.json", "application/json"},
      {"/i18n/es.json", "i18n/es.json", "application/json"},
      {"/i18n/fr.json", "i18n/fr.json", "application/json"},
      {"/i18n/ar.json", "i18n/ar.json", "application/json"},
      {"/i18n/qps.json", "i18n/qps.json", "application/json"},
      {"/fonts/noto-nastaliq-urdu-arabic-400-normal.woff2", "fonts/noto-nastaliq-urdu-arabic-400-normal.woff2",
       "font/woff2"},
      {"/fonts/OFL-noto-nastaliq-urdu.txt", "fonts/OFL-noto-nastaliq-urdu.txt", "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const WebResponse response = serve_request(context, c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.content_type);
    std::string expected = ui_file(c.file);
    ASSERT_FALSE(expected.empty());
    // Only HTML responses carry a policy with a nonce; the expected body is the file with that
    // nonce put in place of the placeholder.
    if (response.content_type == "text/html") {
      // The page as written, its style nonce placeholder replaced by the nonce its policy names.
      const std::string nonce = policy_nonce(response.content_security_policy);
      ASSERT_EQ(nonce.size(), 32u) << response.content_security_policy;
      // Replaces the first placeholder only, and the next check asserts the page held no second
      // one.
      expected.replace(expected.find(STYLE_NONCE_PLACEHOLDER), STYLE_NONCE_PLACEHOLDER.size(), nonce);
      EXPECT_EQ(expected.find(STYLE_NONCE_PLACEHOLDER), std::string::npos);
    } else {
      EXPECT_EQ(response.content_security_policy, "");
    }
    EXPECT_EQ(response.body, expected);
  }
}

// Two loads of the same page must not share a nonce, and each page must carry the nonce its own
// policy names.
TEST(ServeRequest, EachLoadOfAPageCarriesItsOwnNonceInPageAndPolicy) {
  const AppContext context = build_app_context(embedded_assets());
  const WebResponse first = serve_request(context, "/index.html");
  const WebResponse second = serve_request(context, "/index.html");
  const std::string first_nonce = policy_nonce(first.content_security_policy);
  const std::string second_nonce = policy_nonce(second.content_security_policy);
  EXPECT_NE(first_nonce, second_nonce);
  EXPECT_NE(first.body.find("nonce=\"" + first_nonce + "\""), std::string::npos);
  EXPECT_NE(second.body.find("nonce=\"" + second_nonce + "\""), std::string::npos);
  // The page policy is the base policy with the nonce added to style-src and the bridge script's
  // digest to script-src.
  EXPECT_EQ(first.content_security_policy,
            "default-src 'self'; img-src 'self' data:; media-src 'self' data:; font-src 'self' data:; "
            "style-src 'self' 'unsafe-inline' 'nonce-" +
                first_nonce + "'; script-src 'self' " + script_digest_source(context.bridge_script));
}

TEST(ServeRequest, RefusesPathsThatReachOutAndAnswersMissesWith404) {
  const AppContext context = build_app_context(embedded_assets());
  AppContext empty = context;
  // A copy with no assets at all, so even "/" with its fall-back to index.html has nothing to
  // serve.
  empty.assets = AssetTable({});
  const struct {
    // A reference, so the cases share the two contexts declared above rather than copying them.
    const AppContext& context;
    const char* path;
    int status;
  } cases[] = {
      {context, "/../index.html", 400},
      {context, "/fonts/../index.html", 400},
      {context, "/fonts/%2e%2e/index.html", 400},
      {context, "/fonts%2Fnoto-nastaliq-urdu-arabic-400-normal.woff2", 400},
      {context, "/fonts%2fOFL-noto-nastaliq-urdu.txt", 400},
      {context, "/fonts%5COFL-noto-nastaliq-urdu.txt", 400},
      {context, "/fonts\\OFL-noto-nastaliq-urdu.txt", 400},
      {context, "/index.html%00", 400},
      {context, "/index%zz.html", 400},
      {context, "/index.html%2", 400},
      {empty, "/", 404},
      {empty, "/index.html", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const WebResponse response = serve_request(c.context, c.path);
    EXPECT_EQ(response.status, c.status);
    // Error answers carry neither a body nor a policy.
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.content_security_policy, "");
  }
}

// exact accepts a leading slash but adds no extension, no language variant and no fall-back page.
TEST(AssetTable, ExactLookupHasNoFallBacks) {
  const AssetTable assets = embedded_assets();
  EXPECT_EQ(assets.exact("manual.html"), ui_file("manual.html"));
  EXPECT_EQ(assets.exact("/manual.html"), ui_file("manual.html"));
  EXPECT_EQ(assets.exact("manual"), std::nullopt);
  EXPECT_EQ(assets.exact("manual.fr.html"), std::nullopt);
  // The embedded table holds 22 assets; adding or removing a UI file changes this count.
  EXPECT_EQ(assets.entries().size(), 22u);
}

}  // namespace
}  // namespace sprelo
