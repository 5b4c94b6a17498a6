#include "winshell/web_bridge.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/text/strict_json.h"

namespace sprelo {
namespace {

constexpr std::string_view OWN = "http://sprelo.localhost";

TEST(OriginOf, KeepsSchemeHostAndPortOfHttpAddresses) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"http://sprelo.localhost/index.html", "http://sprelo.localhost"},
      {"HTTP://Sprelo.LocalHost/", "http://sprelo.localhost"},
      {"http://127.0.0.1:8123/manual.html?x#y", "http://127.0.0.1:8123"},
      {"https://sprelo.localhost", "https://sprelo.localhost"},
      {"http://sprelo.localhost.example.com/", "http://sprelo.localhost.example.com"},
      {"http://user@evil.example/", "http://evil.example"},
      // A backslash ends the authority, as browsers read it.
      {"http://evil.example\\@sprelo.localhost/", "http://evil.example"},
      {"http://evil.example\\.sprelo.localhost/", "http://evil.example"},
      {"file:///C:/Users/me/index.html", ""},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"http:///index.html", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
}

TEST(PathOf, IsThePathWithoutQueryOrFragment) {
  const struct {
    const char* url;
    const char* path;
  } cases[] = {
      {"http://sprelo.localhost/index.html", "/index.html"},
      {"http://sprelo.localhost", "/"},
      {"http://sprelo.localhost?x=1", "/"},
      {"http://sprelo.localhost/i18n/en.json?v=2#top", "/i18n/en.json"},
      {"/fonts%2Fx.woff2?y", "/fonts%2Fx.woff2"},
      {"", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_of(c.url), c.path) << c.url;
}

// A bridge host over a handler that knows "echo" (answers its arguments),
// "fail" (answers an error) and "read" (answers the strict reader's fault of
// its arguments, or null), with a reply that records what it sends back.
struct Rig {
  std::vector<std::string> delivered;
  std::vector<IpcCall> calls;
  BridgeHost host{std::string(OWN),
                  [this](IpcCall call, IpcResolver resolve) {
                    calls.push_back(call);
                    if (call.command == "echo") resolve(true, call.args_json);
                    else if (call.command == "fail") resolve(false, "settings: broken");
                    else if (call.command == "read") {
                      const auto read = parse_json(call.args_json, DuplicateKeys::LastWins);
                      resolve(read.has_value(), read ? "null" : read.error());
                    }
                    else return false;
                    return true;
                  },
                  [](std::string_view window, std::string_view area, std::string_view operation) {
                    return window == "main" && area == "events" && operation == "listen";
                  }};
  BridgeHost::Reply reply = [this](std::string message) { delivered.push_back(std::move(message)); };

  bool receive(const std::string& window, std::string_view source, std::string_view message,
               std::span<const std::string> dropped = {}) {
    return host.receive(window, source, message, reply, dropped);
  }
};

TEST(BridgeHost, AnswersCallsOfTheMainWindowAtItsOwnOrigin) {
  const struct {
    const char* message;
    const char* answer;
  } cases[] = {
      {R"({"kind":"invoke","id":1,"cmd":"echo","args":{"on":true}})",
       R"({"kind":"answer","id":1,"ok":true,"value":{"on":true}})"},
      {R"({"kind":"invoke","id":2,"cmd":"echo"})", R"({"kind":"answer","id":2,"ok":true,"value":{}})"},
      {R"({"kind":"invoke","id":3,"cmd":"echo","args":{"z":1,"a":[2, 3]}})",
       R"({"kind":"answer","id":3,"ok":true,"value":{"z":1,"a":[2,3]}})"},
      {R"({"kind":"invoke","id":4,"cmd":"fail","args":{}})",
       R"({"kind":"answer","id":4,"ok":false,"error":"settings: broken"})"},
      {R"({"kind":"invoke","id":5,"cmd":"get_statu","args":{}})",
       R"({"kind":"answer","id":5,"ok":false,"error":"Command get_statu not found"})"},
  };
  for (const auto& c : cases) {
    Rig rig;
    EXPECT_TRUE(rig.receive("main", "http://sprelo.localhost/index.html", c.message)) << c.message;
    ASSERT_EQ(rig.delivered.size(), 1u) << c.message;
    EXPECT_EQ(rig.delivered[0], c.answer);
  }
  Rig rig;
  rig.receive("main", "http://sprelo.localhost/", R"({"kind":"invoke","id":9,"cmd":"echo","args":[1]})");
  ASSERT_EQ(rig.calls.size(), 1u);
  EXPECT_EQ(rig.calls[0].command, "echo");
  EXPECT_EQ(rig.calls[0].args_json, "[1]");
  EXPECT_EQ(rig.calls[0].window, "main");
}

TEST(BridgeHost, RefusesOtherWindowsOtherOriginsAndStrangeMessages) {
  const std::string call = R"({"kind":"invoke","id":1,"cmd":"echo","args":{}})";
  const struct {
    const char* window;
    const char* source;
    std::string message;
  } cases[] = {
      {"manual", "http://sprelo.localhost/manual.html", call},
      {"main", "http://evil.example/index.html", call},
      {"main", "https://sprelo.localhost/index.html", call},
      {"main", "http://sprelo.localhost:8080/index.html", call},
      {"main", "file:///C:/index.html", call},
      {"main", "about:blank", call},
      {"main", "http://sprelo.localhost/", "not json"},
      {"main", "http://sprelo.localhost/", R"("invoke")"},
      {"main", "http://sprelo.localhost/", R"({"kind":"invoke","cmd":"echo"})"},
      {"main", "http://sprelo.localhost/", R"({"kind":"invoke","id":-1,"cmd":"echo"})"},
      {"main", "http://sprelo.localhost/", R"({"kind":"invoke","id":1,"cmd":7})"},
      {"main", "http://sprelo.localhost/", R"({"kind":"unlisten","id":1})"},
  };
  for (const auto& c : cases) {
    Rig rig;
    EXPECT_FALSE(rig.receive(c.window, c.source, c.message)) << c.window << " " << c.source << " " << c.message;
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_TRUE(rig.delivered.empty());
  }
}

// A "read" call whose arguments nest `depth` levels deep, as arrays or as objects.
std::string nested_call(std::size_t depth, bool objects) {
  std::string args;
  args.reserve(depth * 6);
  for (std::size_t i = 0; i < depth; ++i) args += objects ? R"({"a":)" : "[";
  for (std::size_t i = 0; i < depth; ++i) args += objects ? "}" : "]";
  if (objects) args.replace(args.size() - depth - 5, 5, "{");  // the innermost object is empty
  return R"({"kind":"invoke","id":7,"cmd":"read","args":)" + args + "}";
}

TEST(BridgeHost, ArgumentsNestedTooDeepAnswerTheReadersFaultHoweverDeep) {
  for (const bool objects : {false, true}) {
    SCOPED_TRACE(objects ? "objects" : "arrays");
    const auto answer = [&](std::size_t depth) {
      Rig rig;
      EXPECT_TRUE(rig.receive("main", "http://sprelo.localhost/", nested_call(depth, objects))) << depth;
      return rig.delivered.size() == 1 ? rig.delivered[0] : std::string("no answer");
    };
    const auto deepest_read = static_cast<std::size_t>(JSON_MAX_DEPTH);
    EXPECT_EQ(answer(deepest_read), R"({"kind":"answer","id":7,"ok":true,"value":null})");
    const std::string refused = answer(deepest_read + 1);
    EXPECT_NE(refused.find("recursion limit exceeded at line 1 column "), std::string::npos) << refused;
    // A million levels of arrays is the 2 MB message that once overflowed the stack; objects take the same path.
    const std::size_t deepest = objects ? 10'000u : 1'000'000u;
    for (const std::size_t depth : {std::size_t{5'000}, std::size_t{10'000}, deepest}) {
      EXPECT_EQ(answer(depth), refused) << depth;
    }
  }
}

TEST(BridgeHost, DroppedFilesBecomeTheFileDropEventOfThatWindow) {
  Rig rig;
  const std::vector<std::string> paths = {"C:\\Users\\me\\note.ogg", "D:\\x \"y\".wav"};
  EXPECT_TRUE(rig.receive("main", "http://sprelo.localhost/index.html", R"({"kind":"file-drop"})", paths));
  ASSERT_EQ(rig.delivered.size(), 1u);
  EXPECT_EQ(rig.delivered[0],
            R"({"kind":"event","event":"file-drop","payload":{"paths":["C:\\Users\\me\\note.ogg","D:\\x \"y\".wav"]}})");
}

TEST(BridgeHost, EventsGoOnlyToWindowsThatMayListen) {
  Rig rig;
  EXPECT_EQ(rig.host.event_message("main", "model-download-done", R"({"ok": true, "id":"tiny"})"),
            R"({"kind":"event","event":"model-download-done","payload":{"ok":true,"id":"tiny"}})");
  EXPECT_EQ(rig.host.event_message("main", "hotkey-live", ""), R"({"kind":"event","event":"hotkey-live","payload":null})");
  EXPECT_EQ(rig.host.event_message("main", "x", "{broken"), R"({"kind":"event","event":"x","payload":null})");
  EXPECT_EQ(rig.host.event_message("manual", "hotkey-live", "null"), "");
}

}  // namespace
}  // namespace sprelo
