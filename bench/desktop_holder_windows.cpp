// Keeps the desktop of a Wine prefix alive while the benchmark runs. Wine starts a desktop
// process when a program first touches the window system and ends it a while after the last
// such program has gone; on Windows the desktop is always there. Holding it keeps that start-up
// out of every measured run. Ends when it is killed.

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (::GetDesktopWindow() == nullptr) return 1;
    for (;;) ::Sleep(INFINITE);
}
