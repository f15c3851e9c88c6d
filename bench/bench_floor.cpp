// The least program of the updater's shape, the floor that bench_startup sets the updater's start
// to notice against: it starts one trivial console program hidden, as the updater's child process
// runner does, and waits for it; then it creates one topmost maximised popup of the updater's
// window class and paints it white. The No button's command (IDC_NO) ends it, as it ends the
// updater on its notice page. The console program is bench_floor_child.exe beside this one.
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "main_window_class.h"
#include "page_draw.h"

namespace {

LRESULT CALLBACK FloorWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        FillRect(hdc, &ps.rcPaint, (HBRUSH)GetStockObject(WHITE_BRUSH));
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_NO)
            DestroyWindow(hWnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// BENCH_FLOOR_CHILD (and BENCH_FLOOR_CHILD_ARGS) name another child: the firmware ID tool, to
// see how much of the gap to the floor is that tool's own start (its COM apartment).
BOOL RunChild()
{
    WCHAR szChild[MAX_PATH];
    WCHAR szArgs[MAX_PATH];
    DWORD cch = GetEnvironmentVariableW(L"BENCH_FLOOR_CHILD", szChild, MAX_PATH);
    if (cch >= MAX_PATH)
        return FALSE;
    if (cch == 0) {
        cch = GetModuleFileNameW(NULL, szChild, MAX_PATH);
        if (cch == 0 || cch >= MAX_PATH || !PathRemoveFileSpecW(szChild) ||
            !PathAppendW(szChild, L"bench_floor_child.exe"))
            return FALSE;
    }
    cch = GetEnvironmentVariableW(L"BENCH_FLOOR_CHILD_ARGS", szArgs, MAX_PATH);
    if (cch >= MAX_PATH)
        return FALSE;
    SHELLEXECUTEINFOW sei;
    ZeroMemory(&sei, sizeof(sei));
    sei.cbSize = sizeof(sei);
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.lpFile = szChild;
    sei.lpParameters = cch > 0 ? szArgs : NULL;
    sei.nShow = SW_HIDE;
    if (!ShellExecuteExW(&sei) || sei.hProcess == NULL)
        return FALSE;
    WaitForSingleObject(sei.hProcess, INFINITE);
    CloseHandle(sei.hProcess);
    return TRUE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR pszCmdLine, int nCmdShow)
{
    if (!RunChild())
        return 1;
    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FloorWndProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.lpszClassName = MAIN_WINDOW_CLASS;
    if (!RegisterClassExW(&wc))
        return 1;
    HWND hWnd = CreateWindowExW(WS_EX_TOPMOST, MAIN_WINDOW_CLASS, L"", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, 0,
                                CW_USEDEFAULT, 0, NULL, NULL, hInstance, NULL);
    if (hWnd == NULL)
        return 1;
    ShowWindow(hWnd, SW_SHOWMAXIMIZED);
    UpdateWindow(hWnd);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
