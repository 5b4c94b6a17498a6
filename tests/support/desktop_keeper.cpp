// Holds the Wine desktop of a test run open from its start to its end.
// Wine closes a desktop, with its explorer and notification area, one second
// after the last program has left it. Test programs come and go all through a
// run, so without a holder the desktop closes and comes back again and again;
// a program that arrives while it closes can be left on a desktop that no
// explorer serves, with no notification area for a whole test.
// Writes "ready" to standard output once the notification area is up, then
// waits until the Wine session ends it; exits 1 when no notification area
// came within a minute.

#include <windows.h>

namespace {

constexpr DWORD NOTIFICATION_AREA_WAIT_MS = 60'000;
constexpr DWORD POLL_MS = 50;

bool notification_area_up() { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

void write_ready() {
  static constexpr char READY[] = "ready\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), READY, sizeof READY - 1, &written, nullptr);
}

}  // namespace

int main() {
  // The first call of a program on the desktop starts its explorer.
  GetDesktopWindow();
  for (DWORD waited = 0; !notification_area_up(); waited += POLL_MS) {
    if (waited >= NOTIFICATION_AREA_WAIT_MS) return 1;
    Sleep(POLL_MS);
  }
  write_ready();
  // This thread stays on the desktop for as long as the process lives.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
