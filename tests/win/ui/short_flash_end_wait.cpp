// The tests' wait for a reflash tool that outlasts the update: long enough for a stand-in tool
// released by a test to be seen to end under a loaded emulator, short enough to wait out a tool
// that never ends.
#include "exit_path.h"

extern const DWORD g_dwFlashEndWaitMs = 10000;
