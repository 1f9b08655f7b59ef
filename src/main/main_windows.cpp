// Windowless entry point: no console, no argument read, exit status 0 whatever was measured.

#include <windows.h>

#include "main/run_report.hpp"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    specprobe::run_report();
    return 0;
}
