// The text of a message box: its static control with the id 0xFFFF (shared by the probes that
// read boxes back).
#pragma once
#include <windows.h>
#include <wchar.h>

inline BOOL CALLBACK OnBoxTextChild(HWND hWnd, LPARAM lParam)
{
    WCHAR szClass[16] = {};
    GetClassNameW(hWnd, szClass, 16);
    if (_wcsicmp(szClass, L"Static") == 0 && GetDlgCtrlID(hWnd) == 0xFFFF) {
        *(HWND*)lParam = hWnd;
        return FALSE;
    }
    return TRUE;
}

inline void GetBoxText(HWND hBox, LPWSTR pszText, int cchText)
{
    HWND hText = NULL;
    EnumChildWindows(hBox, OnBoxTextChild, (LPARAM)&hText);
    pszText[0] = L'\0';
    if (hText != NULL)
        GetWindowTextW(hText, pszText, cchText);
}
