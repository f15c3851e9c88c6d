// Drives one run of the updater's fault twin as a user would, and tells what it showed:
//   fault_driver <window class> <limit-ms> <restart record file> <program> [arguments...]
// Starts the program and, every 50 ms until it ends: a message box of the program captioned
// "Quillmore" is read and answered (Yes where it asks, else OK); the update window's notice and
// completion pages are answered Yes, a failure page OK once it is enabled. It counts the staged
// tools that run at once, and notes a restart recorded while a reflash tool still runs. After
// <limit-ms> the program is ended. Prints one line a box ("box <text>", UTF-8, line feeds as
// "|"), then
//   result events=<pages and boxes in order> rc=<exit code> ms=<run time> tools_max=<n>
//          restart_during_flash=<0|1> hang=<0|1>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "../e2e_tools/box_text.h"

namespace {

DWORD g_dwPid;

struct BoxSearch {
    HWND hFound;
};

BOOL CALLBACK OnTopWindow(HWND hWnd, LPARAM lParam)
{
    WCHAR szClass[16] = {}, szText[64] = {};
    GetClassNameW(hWnd, szClass, 16);
    GetWindowTextW(hWnd, szText, 64);
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    if (dwPid == g_dwPid && wcscmp(szClass, L"#32770") == 0 && wcscmp(szText, L"Quillmore") == 0 &&
        IsWindowVisible(hWnd)) {
        ((BoxSearch*)lParam)->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

std::string Utf8(LPCWSTR psz)
{
    char sz[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, psz, -1, sz, sizeof(sz) - 1, NULL, NULL);
    std::string s(sz);
    for (char& c : s)
        if (c == '\n')
            c = '|';
    return s;
}

bool Visible(HWND h)
{
    return h && (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The page the window shows, read from its controls as ui_window_probe reads it.
const char* PageOf(HWND hWnd)
{
    if (!hWnd || !IsWindowVisible(hWnd))
        return NULL;
    const bool yes = Visible(GetDlgItem(hWnd, 1000)), no = Visible(GetDlgItem(hWnd, 1001));
    const bool ok = Visible(GetDlgItem(hWnd, 1002)), okEnabled = IsWindowEnabled(GetDlgItem(hWnd, 1002)) != FALSE;
    const bool bar = Visible(FindWindowExW(hWnd, NULL, PROGRESS_CLASSW, NULL));
    if (yes && no && !ok && !bar)
        return "notice";
    if (!yes && !no && !ok && bar)
        return "updating";
    if (yes && no && !ok && bar)
        return "completed";
    if (ok && bar)
        return okEnabled ? "retry" : "retry_waiting";
    if (ok)
        return okEnabled ? "failed" : "failed_waiting";
    return "other";
}

struct MainSearch {
    LPCWSTR pszClass;
    HWND hFound;
};

BOOL CALLBACK OnMainWindow(HWND hWnd, LPARAM lParam)
{
    MainSearch* p = (MainSearch*)lParam;
    WCHAR szClass[128] = {};
    GetClassNameW(hWnd, szClass, 128);
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    if (dwPid == g_dwPid && wcscmp(szClass, p->pszClass) == 0) {
        p->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

void Click(HWND hButton)
{
    if (hButton != NULL && IsWindowEnabled(hButton))
        PostMessageW(hButton, BM_CLICK, 0, 0);
}

struct Tools {
    int cRunning;
    bool bReflash;
};

// The staged tools that run now (the lane's prefix holds no other).
Tools CountTools()
{
    Tools t = { 0, false };
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return t;
    PROCESSENTRY32W pe;
    pe.dwSize = sizeof(pe);
    for (BOOL b = Process32FirstW(hSnap, &pe); b; b = Process32NextW(hSnap, &pe)) {
        const bool bReflash = _wcsnicmp(pe.szExeFile, L"VeltReflash", 11) == 0;
        if (bReflash || _wcsicmp(pe.szExeFile, L"SquirrowInfo.exe") == 0) {
            ++t.cRunning;
            t.bReflash = t.bReflash || bReflash;
        }
    }
    CloseHandle(hSnap);
    return t;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 5)
        return 2;
    LPCWSTR pszClass = argv[1];
    const DWORD dwLimit = (DWORD)_wtoi(argv[2]);
    LPCWSTR pszRecord = argv[3];
    std::wstring cmd;
    for (int i = 4; i < argc; ++i) {
        if (i > 4)
            cmd += L' ';
        cmd += L'"';
        cmd += argv[i];
        cmd += L'"';
    }
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(argv[4], &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        printf("result events=not_started rc=-1 ms=0 tools_max=0 restart_during_flash=0 hang=0\n");
        return 1;
    }
    g_dwPid = pi.dwProcessId;
    const ULONGLONG tStart = GetTickCount64();
    std::string events;
    const char* pszLastPage = "";
    HWND hLastBox = NULL;
    int cToolsMax = 0;
    bool bRestartDuringFlash = false, bHang = false;
    for (;;) {
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0)
            break;
        if (GetTickCount64() - tStart > dwLimit) {
            bHang = true;
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 5000);
            break;
        }
        const Tools tools = CountTools();
        if (tools.cRunning > cToolsMax)
            cToolsMax = tools.cRunning;
        if (tools.bReflash && GetFileAttributesW(pszRecord) != INVALID_FILE_ATTRIBUTES)
            bRestartDuringFlash = true;
        BoxSearch box = { NULL };
        EnumWindows(OnTopWindow, (LPARAM)&box);
        if (box.hFound != NULL) {
            if (box.hFound != hLastBox) {
                Sleep(200);  // the box lays out its text
                WCHAR szText[1024] = {};
                GetBoxText(box.hFound, szText, 1024);
                printf("box %s\n", Utf8(szText).c_str());
                events += events.empty() ? "box" : ",box";
                hLastBox = box.hFound;
            }
            HWND hButton = GetDlgItem(box.hFound, IDYES);
            Click(hButton != NULL ? hButton : GetDlgItem(box.hFound, IDOK));
            continue;
        }
        MainSearch main = { pszClass, NULL };
        EnumWindows(OnMainWindow, (LPARAM)&main);
        const char* pszPage = PageOf(main.hFound);
        if (pszPage == NULL)
            continue;
        if (strcmp(pszPage, pszLastPage) != 0) {
            events += events.empty() ? "" : ",";
            events += pszPage;
            pszLastPage = pszPage;
        }
        if (strcmp(pszPage, "notice") == 0 || strcmp(pszPage, "completed") == 0)
            Click(GetDlgItem(main.hFound, 1000));
        else if (strcmp(pszPage, "failed") == 0 || strcmp(pszPage, "retry") == 0)
            Click(GetDlgItem(main.hFound, 1002));
        Sleep(150);
    }
    DWORD dwExit = 0;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    const ULONGLONG ms = GetTickCount64() - tStart;
    printf("result events=%s rc=%lu ms=%llu tools_max=%d restart_during_flash=%d hang=%d\n",
           events.empty() ? "none" : events.c_str(), dwExit, ms, cToolsMax, bRestartDuringFlash ? 1 : 0, bHang ? 1 : 0);
    fflush(stdout);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}
