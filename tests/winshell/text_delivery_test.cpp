#include "winshell/text_delivery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/text/utf16.h"
#include "winshell/standin/key_state.h"
#include "winshell/standin/memory_clipboard.h"
#include "winshell/standin/recording_key_input.h"
#include "winshell/standin/standin_desktop.h"

namespace sprelo {
namespace {

using std::chrono::milliseconds;

constexpr ClipboardFormat HTML_FORMAT = 0xC100;  // a registered format, as "HTML Format" is
constexpr ClipboardFormat DIB_FORMAT = 8;
constexpr ClipboardFormat BITMAP_HANDLE_FORMAT = 2;
constexpr milliseconds RESTORE_DELAY{250};
constexpr InjectOptions OPTIONS{.restore_delay_ms = 250, .type_chunk = 32, .type_gap_ms = 1};

std::vector<std::uint8_t> utf16_bytes(std::u16string_view units) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t unit : units) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// The clipboard entry of a text as programs put it, with its terminating NUL.
ClipboardEntry text_entry(std::string_view text) {
  auto units = utf16_from_utf8(text);
  units += u'\0';
  return {.format = CLIPBOARD_UNICODE_TEXT, .bytes = utf16_bytes(units)};
}

ClipboardEntry entry(ClipboardFormat format, std::string_view bytes) {
  return {.format = format, .bytes = {bytes.begin(), bytes.end()}};
}

// One delivery on a desktop of stand-ins. The pauses are only noted; at the
// restore delay a test may act as another program would.
struct DeliveryRig {
  DeliveryRig() {
    desktop.image_paths[7] = "C:\\Program Files\\Office\\WINWORD.EXE";
    keys.keyboard = &keyboard;
  }

  void hold(std::initializer_list<std::uint32_t> virtual_keys) {
    for (const auto key : virtual_keys) keyboard.set_down(key, true);
  }

  InjectOutcome deliver(std::string_view text, std::string_view exe = "WINWORD.EXE") {
    return delivery.inject_text(text, {.window = WindowHandle{0x10}, .process_id = 7, .exe_name = std::string(exe)},
                                OPTIONS);
  }

  MemoryClipboard clipboard;
  RecordingKeyInput keys;
  StandinKeyState keyboard;
  StandinDesktop desktop;
  SecureFieldDetector secure_field{desktop};
  std::vector<milliseconds> pauses;
  std::function<void()> during_restore_delay;
  TextDelivery delivery{clipboard, keys, keyboard, secure_field, [this](milliseconds pause) {
                          pauses.push_back(pause);
                          if (pause == RESTORE_DELAY && during_restore_delay) during_restore_delay();
                        }};
};

const std::vector<KeyEvent> PASTE_CHORD = {
    {.virtual_key = 0xA2}, {.virtual_key = 0x56}, {.virtual_key = 0x56, .key_up = true}, {.virtual_key = 0xA2, .key_up = true}};

TEST(InjectText, PastesRestoresOrFallsBackAndSaysWhatHappened) {
  const std::vector<ClipboardEntry> user_text = {text_entry("user's note")};
  const std::vector<ClipboardEntry> html_table = {text_entry("a\tb"), entry(HTML_FORMAT, "<table>a b</table>")};
  const std::vector<ClipboardEntry> image = {entry(DIB_FORMAT, "dib bytes"), entry(BITMAP_HANDLE_FORMAT, "handle")};
  const std::string type_six = "type events=12/12 chunk=32x2 gap=1ms released=[]";
  // The registered privacy formats are numbered in order of registration.
  const std::vector<ClipboardEntry> dictated_with_marks = {
      text_entry("Hello."), entry(0xC000, std::string(4, '\0')), entry(0xC001, std::string(4, '\0')),
      entry(0xC002, std::string(4, '\0'))};
  const struct {
    std::string name;
    std::vector<ClipboardEntry> before;
    std::function<void(DeliveryRig&)> arrange;
    std::string exe;
    std::string detail;
    bool ok;
    InjectMethod via;
    std::vector<ClipboardEntry> after;
  } cases[] = {
      {"empty clipboard", {}, {}, "WINWORD.EXE",
       "paste chord=4/4 restore=cleared-as-original openRetries(r/w)=0/0 released=[] exclusions=3", true,
       InjectMethod::Paste, {}},
      {"text only", user_text, {}, "WINWORD.EXE",
       "paste chord=4/4 restore=restored-text openRetries(r/w)=0/0 released=[] exclusions=3", true,
       InjectMethod::Paste, user_text},
      {"text with html keeps both", html_table, {}, "WINWORD.EXE",
       "paste chord=4/4 restore=restored-text openRetries(r/w)=0/0 released=[] exclusions=3", true,
       InjectMethod::Paste, html_table},
      {"image without its bitmap handle", image, {}, "WINWORD.EXE",
       "paste chord=4/4 restore=restored-nontext openRetries(r/w)=0/0 released=[] exclusions=3", true,
       InjectMethod::Paste, {image[0]}},
      {"nothing saveable is cleared", {entry(BITMAP_HANDLE_FORMAT, "handle")}, {}, "WINWORD.EXE",
       "paste chord=4/4 restore=cleared-unrestorable-original openRetries(r/w)=0/0 released=[] exclusions=3", true,
       InjectMethod::Paste, {}},
      {"unterminated text block is cut at its size",
       {{.format = CLIPBOARD_UNICODE_TEXT, .bytes = utf16_bytes(u"abc")}}, {}, "WINWORD.EXE",
       "paste chord=4/4 restore=restored-text openRetries(r/w)=0/0 released=[] exclusions=3", true,
       InjectMethod::Paste, {text_entry("abc")}},
      {"changed by another program", user_text,
       [](DeliveryRig& rig) {
         rig.during_restore_delay = [&rig] { rig.clipboard.replace_as_other_program({text_entry("newer")}); };
       },
       "WINWORD.EXE",
       "paste chord=4/4 restore=skipped-externally-changed openRetries(r/w)=0/0 released=[] exclusions=3", true,
       InjectMethod::Paste, {text_entry("newer")}},
      {"clipboard held during the restore", user_text,
       [](DeliveryRig& rig) { rig.during_restore_delay = [&rig] { rig.clipboard.refused_opens = 1000; }; },
       "WINWORD.EXE",
       "paste chord=4/4 restore=restore-FAILED openRetries(r/w)=0/0 released=[] exclusions=3", true,
       InjectMethod::Paste, dictated_with_marks},
      {"open fails a few times", user_text, [](DeliveryRig& rig) { rig.clipboard.refused_opens = 3; },
       "WINWORD.EXE", "paste chord=4/4 restore=restored-text openRetries(r/w)=3/0 released=[] exclusions=3", true,
       InjectMethod::Paste, user_text},
      {"open never succeeds", user_text, [](DeliveryRig& rig) { rig.clipboard.refused_opens = 1000; },
       "WINWORD.EXE", "paste failed [clipboard open (read) exhausted retries]; fallback " + type_six, true,
       InjectMethod::Type, user_text},
      {"set fails after empty", html_table, [](DeliveryRig& rig) { rig.clipboard.refused_sets = 1; },
       "WINWORD.EXE", "paste failed [clipboard set failed restore=restored-text]; fallback " + type_six, true,
       InjectMethod::Type, html_table},
      {"input accepts fewer events", user_text, [](DeliveryRig& rig) { rig.keys.accepted_per_batch = 3; },
       "WINWORD.EXE",
       "paste failed [paste chord=3/4 restore=restored-text openRetries(r/w)=0/0 released=[] exclusions=3]; "
       "fallback type events=3/12 chunk=32x2 gap=1ms released=[]",
       false, InjectMethod::Type, user_text},
      {"paste-only target", user_text, [](DeliveryRig& rig) { rig.keys.accepted_per_batch = 0; }, "NOTEPAD.EXE",
       "paste chord=0/4 restore=restored-text openRetries(r/w)=0/0 released=[] exclusions=3 "
       "(target is paste-only; typing fallback suppressed)",
       false, InjectMethod::Paste, user_text},
      {"held modifiers are released first", user_text, [](DeliveryRig& rig) { rig.hold({0xA0, 0xA5}); },
       "WINWORD.EXE", "paste chord=4/4 restore=restored-text openRetries(r/w)=0/0 released=[lshift+ralt] exclusions=3",
       true, InjectMethod::Paste, user_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeliveryRig rig;
    rig.clipboard.replace_as_other_program(c.before);
    if (c.arrange) c.arrange(rig);

    const auto outcome = rig.deliver("Hello.", c.exe);

    EXPECT_EQ(outcome.detail, c.detail);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.via, c.via);
    EXPECT_FALSE(outcome.refused);
    EXPECT_TRUE(rig.clipboard.contents() == c.after);
    EXPECT_FALSE(rig.clipboard.is_open());
  }
}

// A clipboard that cannot be saved whole is not taken over: the text is typed.
TEST(InjectText, AClipboardOverTheBudgetIsLeftAloneAndTheTextTyped) {
  DeliveryRig rig;
  rig.clipboard.replace_as_other_program(
      {text_entry("caption"), {.format = DIB_FORMAT, .bytes = std::vector<std::uint8_t>(CLIPBOARD_SAVE_BUDGET)}});
  const auto sequence = rig.clipboard.sequence_number();

  const auto outcome = rig.deliver("Hello.");

  EXPECT_EQ(outcome.detail,
            "paste failed [clipboard too large to save]; fallback type events=12/12 chunk=32x2 gap=1ms released=[]");
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.via, InjectMethod::Type);
  EXPECT_EQ(rig.clipboard.sequence_number(), sequence);
  EXPECT_FALSE(rig.clipboard.is_open());
}

TEST(InjectText, EmptyTextAndPasswordFieldsLeaveEverythingUntouched) {
  const std::vector<ClipboardEntry> user_text = {text_entry("user's note")};
  const struct {
    std::string name;
    std::string text;
    std::optional<FocusedControl> focus;
    InjectOutcome outcome;
  } cases[] = {
      {"empty text", "", FocusedControl{.class_name = "Edit", .style = EDIT_PASSWORD_STYLE},
       {.detail = "empty-text no-op", .ok = true, .via = InjectMethod::Paste, .refused = false}},
      {"password box", "secret words", FocusedControl{.class_name = "Edit", .style = EDIT_PASSWORD_STYLE},
       {.detail = "refused: Detected secure field (B5.4)", .ok = false, .via = InjectMethod::Paste, .refused = true}},
      {"rich-edit password box", "secret words", FocusedControl{.class_name = "RichEdit20W", .style = 0x10020},
       {.detail = "refused: Detected secure field (B5.4)", .ok = false, .via = InjectMethod::Paste, .refused = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeliveryRig rig;
    rig.clipboard.replace_as_other_program(user_text);
    rig.desktop.focus = c.focus;
    const auto sequence = rig.clipboard.sequence_number();

    EXPECT_EQ(rig.deliver(c.text), c.outcome);
    EXPECT_TRUE(rig.keys.batches.empty());
    EXPECT_EQ(rig.clipboard.sequence_number(), sequence);
  }
}

TEST(InjectText, TheTextGoesOnTheClipboardWithItsPrivacyMarksAndCtrlV) {
  DeliveryRig rig;
  rig.clipboard.replace_as_other_program({text_entry("user's note")});
  const std::string arabic_with_check = "\u202B\u0645\u0631\u062D\u0628\u0627 Sprelo \u2713\u202C";
  std::vector<ClipboardEntry> during_paste;
  rig.during_restore_delay = [&] { during_paste = rig.clipboard.contents(); };

  EXPECT_TRUE(rig.deliver(arabic_with_check).ok);

  const std::vector<std::uint8_t> zero32(4, 0);
  const std::vector<ClipboardEntry> expected = {
      text_entry(arabic_with_check),
      {.format = rig.clipboard.register_format("ExcludeClipboardContentFromMonitorProcessing"), .bytes = zero32},
      {.format = rig.clipboard.register_format("CanIncludeInClipboardHistory"), .bytes = zero32},
      {.format = rig.clipboard.register_format("CanUploadToCloudClipboard"), .bytes = zero32},
  };
  EXPECT_TRUE(during_paste == expected);
  EXPECT_EQ(rig.keys.batches, std::vector<std::vector<KeyEvent>>{PASTE_CHORD});
  EXPECT_EQ(rig.pauses, (std::vector<milliseconds>{milliseconds(10), RESTORE_DELAY}));
}

// Line breaks and tabs become spaces, a character beyond the Basic
// Multilingual Plane goes as its two surrogate units, and the events go in
// batches of the chunk size with the gap after each.
TEST(InjectText, TypingSendsEveryUnitAsKeyDownAndUpInChunks) {
  DeliveryRig rig;
  rig.clipboard.refused_opens = 1000;
  rig.hold({0xA0, 0xA5});

  const auto outcome = rig.delivery.inject_text("a\tb\r\nc\U0001F600", {.exe_name = "WINWORD.EXE"},
                                                {.restore_delay_ms = 250, .type_chunk = 3, .type_gap_ms = 2});

  EXPECT_EQ(outcome.detail,
            "paste failed [clipboard open (read) exhausted retries]; "
            "fallback type events=16/16 chunk=3x2 gap=2ms released=[lshift+ralt]");
  EXPECT_TRUE(outcome.ok);
  std::vector<KeyEvent> typed;
  for (const char16_t unit : std::u16string(u"a b  c\xD83D\xDE00")) {
    typed.push_back({.scan = unit, .unicode = true});
    typed.push_back({.scan = unit, .key_up = true, .unicode = true});
  }
  const std::vector<std::vector<KeyEvent>> batches = {
      {{.virtual_key = 0xA0, .key_up = true}, {.virtual_key = 0xA5, .key_up = true}},
      {typed.begin(), typed.begin() + 6},
      {typed.begin() + 6, typed.begin() + 12},
      {typed.begin() + 12, typed.end()},
  };
  EXPECT_EQ(rig.keys.batches, batches);
  std::vector<milliseconds> pauses(CLIPBOARD_OPEN_ATTEMPTS, CLIPBOARD_OPEN_RETRY_PAUSE);
  pauses.insert(pauses.end(), {milliseconds(30), milliseconds(2), milliseconds(2), milliseconds(2)});
  EXPECT_EQ(rig.pauses, pauses);
}

}  // namespace
}  // namespace sprelo
