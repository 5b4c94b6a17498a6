#include "winshell/foreground.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "winshell/standin/standin_desktop.h"

namespace sprelo {
namespace {

TEST(ForegroundSnapshot, NamesTheWindowItsProcessAndTheExecutable) {
  const struct {
    std::string name;
    WindowHandle window;
    std::uint32_t process_id;
    std::optional<std::string> image_path;
    ForegroundInfo snapshot;
    bool own;
  } cases[] = {
      {"backslash path", WindowHandle{0x10}, 7, "C:\\Apps\\Editor\\Code.exe", {WindowHandle{0x10}, 7, "Code.exe"}, false},
      {"slash path", WindowHandle{0x10}, 7, "C:/Tools/notepad.exe", {WindowHandle{0x10}, 7, "notepad.exe"}, false},
      {"bare name", WindowHandle{0x10}, 7, "winword.exe", {WindowHandle{0x10}, 7, "winword.exe"}, false},
      {"process cannot be opened", WindowHandle{0x10}, 7, std::nullopt, {WindowHandle{0x10}, 7, ""}, false},
      {"no foreground window", NO_WINDOW, 7, "C:\\x.exe", {NO_WINDOW, 0, ""}, false},
      {"own window", WindowHandle{0x20}, 4242, "C:\\Sprelo\\sprelo.exe", {WindowHandle{0x20}, 4242, "sprelo.exe"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandinDesktop desktop;
    desktop.own_process = 4242;
    desktop.foreground = c.window;
    desktop.foreground_process = c.process_id;
    if (c.image_path) desktop.image_paths[c.process_id] = *c.image_path;

    const auto snapshot = foreground_snapshot(desktop);

    EXPECT_EQ(snapshot, c.snapshot);
    EXPECT_EQ(is_own_process(snapshot, desktop), c.own);
  }
}

// Only a level known to be above ours counts: an unreadable one leaves the
// delivery to be tried as before.
TEST(ForegroundSnapshot, ATargetRunsAboveUsOnlyAtAHigherKnownIntegrityLevel) {
  const struct {
    std::string name;
    std::optional<std::uint32_t> own;
    std::optional<std::uint32_t> target;
    bool above;
  } cases[] = {
      {"elevated window", MEDIUM_INTEGRITY, HIGH_INTEGRITY, true},
      {"both elevated", HIGH_INTEGRITY, HIGH_INTEGRITY, false},
      {"target below us", HIGH_INTEGRITY, MEDIUM_INTEGRITY, false},
      {"target unreadable", MEDIUM_INTEGRITY, std::nullopt, false},
      {"own level unreadable", std::nullopt, HIGH_INTEGRITY, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandinDesktop desktop;
    desktop.own_process = 4242;
    desktop.foreground = WindowHandle{0x10};
    desktop.foreground_process = 7;
    if (c.own) desktop.integrity_levels[4242] = *c.own;
    if (c.target) desktop.integrity_levels[7] = *c.target;
    EXPECT_EQ(runs_above_us(foreground_snapshot(desktop), desktop), c.above);
  }
  StandinDesktop nothing_in_front;
  nothing_in_front.integrity_levels = {{0, HIGH_INTEGRITY}, {nothing_in_front.own_process, MEDIUM_INTEGRITY}};
  EXPECT_FALSE(runs_above_us(foreground_snapshot(nothing_in_front), nothing_in_front));
}

TEST(ForegroundSnapshot, NotepadAndCodeEditorsAreKnownByTheirWholeExecutableName) {
  const struct {
    std::string exe;
    bool notepad;
    bool code_editor;
  } cases[] = {
      {"notepad.exe", true, false},  {"NOTEPAD.EXE", true, false},         {"notepad++.exe", false, false},
      {"Code.exe", false, true},     {"CURSOR.EXE", false, true},          {"vscodium.exe", false, true},
      {"code - insiders.exe", false, true}, {"code", false, false},        {"", false, false},
      {"xcode.exe", false, false},
  };
  for (const auto& c : cases) {
    const ForegroundInfo target{.exe_name = c.exe};
    EXPECT_EQ(is_notepad_exe(target), c.notepad) << c.exe;
    EXPECT_EQ(is_code_editor_exe(target), c.code_editor) << c.exe;
  }
}

}  // namespace
}  // namespace sprelo
