/*
 * Gives the window tests a bitmap whose pixels can be read straight from memory, a message loop
 * that runs until a condition holds, and helpers for temporary folders and text. GDI may batch its
 * drawing, so the canvas methods that walk the whole bitmap flush first, while Pixel leaves that
 * to its caller. PumpUntil notes a quit message in two file-wide variables, which QuitSeen reads
 * and which keep their values until ResetQuit.
 */
#include "ui_test_support.h"

#include <shellapi.h>
#include <strsafe.h>

#include <vector>

CCanvas::CCanvas(int cx, int cy) : _cx(cx), _cy(cy), _hdc(NULL), _hBitmap(NULL), _hOldBitmap(NULL), _pBits(NULL)
{
    BITMAPINFO bmi;
    ZeroMemory(&bmi, sizeof(bmi));
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = cx;
    // A negative height puts the top row first in memory, so pixel (x, y) is at index y * _cx + x;
    // at 32 bits a pixel the rows need no padding.
    bmi.bmiHeader.biHeight = -cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    _hdc = CreateCompatibleDC(NULL);
    void* pv = NULL;
    _hBitmap = CreateDIBSection(_hdc, &bmi, DIB_RGB_COLORS, &pv, NULL, 0);
    _pBits = (DWORD*)pv;
    _hOldBitmap = SelectObject(_hdc, _hBitmap);
    Fill(RGB(255, 255, 255));
}

CCanvas::~CCanvas()
{
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back in first.
    SelectObject(_hdc, _hOldBitmap);
    DeleteObject(_hBitmap);
    DeleteDC(_hdc);
}

void CCanvas::Fill(COLORREF cr)
{
    GdiFlush();
    // COLORREF keeps red in the low byte, the bitmap keeps blue there: RGB(255, 0, 0) is 0x0000FF
    // and is stored as 0xFF0000.
    const DWORD px = (GetRValue(cr) << 16) | (GetGValue(cr) << 8) | GetBValue(cr);
    for (int i = 0; i < _cx * _cy; ++i)
        _pBits[i] = px;
}

COLORREF CCanvas::Pixel(int x, int y) const
{
    const DWORD px = _pBits[y * _cx + x];
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

bool CCanvas::AllPixels(COLORREF cr) const
{
    GdiFlush();
    const DWORD want = (GetRValue(cr) << 16) | (GetGValue(cr) << 8) | GetBValue(cr);
    // The top byte of a pixel carries no colour and GDI may change it, so it is masked out.
    for (int i = 0; i < _cx * _cy; ++i)
        if ((_pBits[i] & 0xFFFFFF) != want)
            return false;
    return true;
}

bool CCanvas::SameAs(const CCanvas& other) const
{
    GdiFlush();
    // Must come before the loop, which uses one index for both bitmaps.
    if (_cx != other._cx || _cy != other._cy)
        return false;
    for (int i = 0; i < _cx * _cy; ++i)
        if ((_pBits[i] & 0xFFFFFF) != (other._pBits[i] & 0xFFFFFF))
            return false;
    return true;
}

bool CCanvas::SaveBmp(const std::wstring& path) const
{
    GdiFlush();
    BITMAPFILEHEADER bfh;
    BITMAPINFOHEADER bih;
    ZeroMemory(&bfh, sizeof(bfh));
    ZeroMemory(&bih, sizeof(bih));
    bih.biSize = sizeof(bih);
    bih.biWidth = _cx;
    bih.biHeight = -_cy;
    bih.biPlanes = 1;
    bih.biBitCount = 32;
    const DWORD cbBits = (DWORD)(_cx * _cy * 4);
    bfh.bfType = 0x4D42;
    bfh.bfOffBits = sizeof(bfh) + sizeof(bih);
    bfh.bfSize = bfh.bfOffBits + cbBits;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD cb = 0;
    BOOL ok = WriteFile(h, &bfh, sizeof(bfh), &cb, NULL) && WriteFile(h, &bih, sizeof(bih), &cb, NULL) &&
              WriteFile(h, _pBits, cbBits, &cb, NULL);
    CloseHandle(h);
    return ok != FALSE;
}

namespace {
bool g_bQuit = false;
WPARAM g_wQuitCode = 0;
}  // namespace

// Empties the queue before each test of pred, so pred sees the effect of all messages handled so
// far. Without a pred it runs for the full time and returns true.
bool PumpUntil(HWND hMain, const std::function<bool()>& pred, DWORD dwTimeoutMs)
{
    const ULONGLONG tEnd = GetTickCount64() + dwTimeoutMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                g_bQuit = true;
                g_wQuitCode = msg.wParam;
                // The loop goes on after a quit message, so later messages are still dispatched.
                continue;
            }
            // The window can be destroyed while messages are pumped, hence the check on each
            // message.
            if (hMain && IsWindow(hMain) && IsDialogMessageW(hMain, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (pred && pred())
            return true;
        if (GetTickCount64() >= tEnd)
            return pred ? pred() : true;
        // Wakes after 10 ms even without a message, so a pred that depends on something else is
        // still polled.
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(HWND hMain, DWORD dwMs)
{
    PumpUntil(hMain, nullptr, dwMs);
}

bool QuitSeen(WPARAM* pwCode)
{
    // The code is also 0 when no quit came; only the return value tells the two apart.
    if (pwCode)
        *pwCode = g_wQuitCode;
    return g_bQuit;
}

void ResetQuit()
{
    g_bQuit = false;
    g_wQuitCode = 0;
}

std::wstring ExeDir()
{
    WCHAR sz[MAX_PATH] = {};
    GetModuleFileNameW(NULL, sz, MAX_PATH);
    std::wstring s(sz);
    // Without a backslash find_last_of gives npos, and npos + 1 is 0, so the result is empty.
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::wstring MakeTempDir(LPCWSTR pszPrefix)
{
    WCHAR szTemp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szTemp);
    WCHAR szDir[MAX_PATH] = {};
    StringCchPrintfW(szDir, MAX_PATH, L"%s%s%lu_%llu", szTemp, pszPrefix, GetCurrentProcessId(), GetTickCount64());
    CreateDirectoryW(szDir, NULL);
    return szDir;
}

void RemoveTree(const std::wstring& dir)
{
    std::vector<WCHAR> from(dir.begin(), dir.end());
    // pFrom is a list of paths ended by an extra null, so one path needs two.
    from.push_back(0);
    from.push_back(0);
    SHFILEOPSTRUCTW op;
    ZeroMemory(&op, sizeof(op));
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

std::string ReadFileUtf8(const std::wstring& path)
{
    std::string s;
    // Sharing everything lets a file be read while another process still has it open for writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return s;
    char buf[4096];
    DWORD cb = 0;
    while (ReadFile(h, buf, sizeof(buf), &cb, NULL) && cb > 0)
        s.append(buf, cb);
    CloseHandle(h);
    return s;
}

int CountOccurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    // Continues behind each match, so overlapping ones are not counted: "aa" occurs twice in
    // "aaaa".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}
