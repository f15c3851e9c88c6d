// The process-wide run state shared by the run sequence and the main window.
#include "app_state.h"

HINSTANCE g_hInstance = NULL;
WCHAR g_szTitle[TITLE_CCH] = {};
BOOL g_bReboot = FALSE;
int g_nExitCode = 0;
CChildProcess g_ReflashProcess;
