// The firmware ID tool's query ("/Q"): it answers with a line on its standard output.
#pragma once

#include <windows.h>

// How long a tool that was ended for its time-out is given to be gone, so that its staging
// folder can be removed.
#define ENDED_TOOL_WAIT_MS 10000u

// Runs the staged tool pszTool with "/Q" in the staging folder, reading its standard output
// (its standard error apart, so that a warning cannot break the parse). A tool that outlasts
// dwTimeoutMs is ended and waited for, so that its folder can be removed. Returns the runner's
// results; pszOutput receives at most cbOutput - 1 bytes, zero-terminated.
DWORD RunToolQuery(LPCWSTR pszTool, DWORD dwTimeoutMs, DWORD* pdwExitCode, char* pszOutput, DWORD cbOutput);

// The IDs of the query's answer "Squirrow ID: <ids>\r\n" (digits, one ";" between two IDs),
// into pszIds. FALSE when the output is not that line.
BOOL ParseQueryIds(const char* pszOutput, LPWSTR pszIds, size_t cchIds);
