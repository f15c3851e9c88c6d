// The little of a console application framework that SquirrowInfo needs: the start-up
// initialisation, and output that reaches standard output byte for byte.
#pragma once

#include <windows.h>

// Records the program's module handle and command line for the rest of the run. FALSE when
// either is missing; the program must not go on then.
BOOL ConsoleAppInit(HINSTANCE hInstance, LPCWSTR pszCommandLine);

// What ConsoleAppInit recorded (NULL before it succeeded).
HINSTANCE ConsoleAppInstance();
LPCWSTR ConsoleAppCommandLine();

// Writes all cbData bytes to hOut (a file, pipe or console handle), piece by piece as WriteFile
// takes them. FALSE when not every byte could be written.
BOOL WriteAllBytes(HANDLE hOut, const char* pbData, DWORD cbData);

// Writes the bytes of an ASCII text to standard output exactly as they stand: no line-end
// translation, nothing appended. FALSE when not every byte could be written.
BOOL ConsoleWrite(LPCSTR pszText);

// Writes a wide text of ASCII characters (digits and separators) the same way.
BOOL ConsoleWriteW(LPCWSTR pszText);
