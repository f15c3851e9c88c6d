// The shipped program's wait for a reflash tool that outlasts the update, in a file of its own
// so that a test build links a short one instead.
#include "exit_path.h"

extern const DWORD g_dwFlashEndWaitMs = FLASH_END_WAIT_MS;
