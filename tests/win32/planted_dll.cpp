// Stands for a DLL that someone left beside a program: built into the test program's folder,
// where Windows would look first for a DLL loaded by name.
#include <windows.h>

extern "C" __declspec(dllexport) int QmPlanted() { return 42; }
