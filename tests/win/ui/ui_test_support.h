// Helpers shared by the window tests: a white canvas on real GDI, the message loop of the run
// sequence, and the test's own files.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A 32-bit top-down DIB section selected into a memory device context, white at the start.
class CCanvas {
public:
    CCanvas(int cx, int cy);
    ~CCanvas();
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    HDC Dc() const { return _hdc; }
    int Width() const { return _cx; }
    int Height() const { return _cy; }
    void Fill(COLORREF cr);
    COLORREF Pixel(int x, int y) const;   // as RGB(); call Flush() after drawing first
    void Flush() const { GdiFlush(); }
    bool AllPixels(COLORREF cr) const;
    bool SameAs(const CCanvas& other) const;
    bool SaveBmp(const std::wstring& path) const;   // for looking at a failed case

private:
    int _cx, _cy;
    HDC _hdc;
    HBITMAP _hBitmap;
    HGDIOBJ _hOldBitmap;
    DWORD* _pBits;
};

// Ink classes of the pages' colours, robust against grey or tinted edge pixels.
inline bool IsRedInk(COLORREF c) { return GetRValue(c) > 160 && GetGValue(c) < 110 && GetBValue(c) < 110; }
inline bool IsDarkInk(COLORREF c) { return GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110; }

// The run sequence's message loop: IsDialogMessageW on hMain first. Runs until pred holds or
// dwTimeoutMs has passed; returns pred's last value. A WM_QUIT is recorded, not acted on.
// True in the guest that runs the i686 tests under software emulation, where the machine
// refuses 32-bit code: there a process start or a short pump can outlast the program's own
// timers, so the few tests that race them are skipped (they run everywhere else).
inline bool UnderSoftwareEmulation() { return GetEnvironmentVariableW(L"TAPVERK_IN_GUEST", NULL, 0) != 0; }

bool PumpUntil(HWND hMain, const std::function<bool()>& pred, DWORD dwTimeoutMs);
void PumpFor(HWND hMain, DWORD dwMs);
bool QuitSeen(WPARAM* pwCode = nullptr);
void ResetQuit();

// Folder of this test program, with a trailing backslash.
std::wstring ExeDir();
// A fresh empty folder under the Windows temp folder.
std::wstring MakeTempDir(LPCWSTR pszPrefix);
void RemoveTree(const std::wstring& dir);
std::string ReadFileUtf8(const std::wstring& path);
int CountOccurrences(const std::string& text, const std::string& what);
