// Where TapCheck's report goes: a console gets the text through WriteConsoleW, so that it reads
// correctly whatever the console's code page; a file or a pipe gets UTF-8, and a file that
// starts empty begins with the UTF-8 byte order mark, so that Notepad and Excel read it as
// UTF-8 too.
#pragma once

#include <windows.h>

class CReportOutput
{
public:
    CReportOutput();

    // Looks at standard output (or nStdHandle) once; writes the byte order mark where it belongs.
    void Open(DWORD nStdHandle = STD_OUTPUT_HANDLE);

    // Writes the text as it stands. FALSE when not all of it could be written.
    BOOL Write(LPCWSTR pszText);
    BOOL WriteLine(LPCWSTR pszText);

    // TRUE once any write (the byte order mark among them) has not gone out whole: the report
    // is then not what the exit code stands for.
    BOOL Failed() const { return _bFailed; }

private:
    BOOL WriteWhole(LPCWSTR pszText);
    CReportOutput(const CReportOutput&);
    CReportOutput& operator=(const CReportOutput&);

    HANDLE _hOut;       // standard output or error; not ours to close
    BOOL _bConsole;
    BOOL _bFailed;
};
