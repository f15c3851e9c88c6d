// Until the updater's run sequence is built as a library, the tests get the run state and the
// staging paths here; the process runner is compiled from its own source.
#include "app_state.h"
#include "staging_paths.h"

HINSTANCE g_hInstance = NULL;
WCHAR g_szTitle[TITLE_CCH] = {};
BOOL g_bReboot = FALSE;
int g_nExitCode = 0;

WCHAR g_szWorkDir[STAGING_PATH_CCH] = {};
WCHAR g_szImageFile[STAGING_PATH_CCH] = {};
WCHAR g_szInfoTool[STAGING_PATH_CCH] = {};
WCHAR g_szReflashTool[STAGING_PATH_CCH] = {};
WCHAR g_szLogFile[STAGING_PATH_CCH] = {};
