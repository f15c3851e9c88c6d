// Where the payload is staged. Each buffer is empty (first character 0) while nothing is
// staged under it. Written only on the main thread; the worker reads them while it runs.
#pragma once

#include <windows.h>

#define STAGING_PATH_CCH 260

extern WCHAR g_szWorkDir[STAGING_PATH_CCH];
extern WCHAR g_szImageFile[STAGING_PATH_CCH];
extern WCHAR g_szInfoTool[STAGING_PATH_CCH];
extern WCHAR g_szReflashTool[STAGING_PATH_CCH];
extern WCHAR g_szLogFile[STAGING_PATH_CCH];
