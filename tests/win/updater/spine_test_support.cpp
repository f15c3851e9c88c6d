/*
 * Gives the tests scratch folders that do not collide, plain reads of files and resources, and
 * control over a child process that holds until told to go. The child is steered through three
 * kernel objects that share one unique name: the events ".started" and ".go", made here, and the
 * mutex ".alive", made by the child. A test constructs CHeldChild, starts the child with its Args,
 * waits for the start, and later calls Release and WaitGone.
 */
#include "spine_test_support.h"

#include <algorithm>
#include <shlwapi.h>

std::wstring ExeDir()
{
    WCHAR sz[MAX_PATH] = {};
    GetModuleFileNameW(NULL, sz, MAX_PATH);
    PathRemoveFileSpecW(sz);
    return sz;
}

std::wstring ChildPath()
{
    return ExeDir() + L"\\runner_child.exe";
}

std::wstring TempDir()
{
    WCHAR sz[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, sz);
    PathRemoveBackslashW(sz);
    return sz;
}

// The process ID separates test programs running side by side, the counter separates calls within
// one, and the tick count separates runs that get the same ID again, as in
// "tapverk-test-held-1234-1-567890". The tag must hold no blank, since the pre-check child splits
// its arguments there.
std::wstring UniqueName(LPCWSTR pszTag)
{
    static LONG s_n = 0;
    return std::wstring(L"tapverk-test-") + pszTag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&s_n)) + L"-" + std::to_wstring(GetTickCount());
}

std::wstring MakeScratchDir(LPCWSTR pszTag)
{
    std::wstring dir = TempDir() + L"\\" + UniqueName(pszTag);
    CreateDirectoryW(dir.c_str(), NULL);
    return dir;
}

bool PathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// Empties subfolders first, because RemoveDirectoryW takes only an empty folder. Failures are
// passed over; RemoveTree tries again.
void RemoveTreeOnce(const std::wstring& path)
{
    for (const std::wstring& name : ListFolder(path)) {
        std::wstring child = path + L"\\" + name;
        DWORD dwAttr = GetFileAttributesW(child.c_str());
        if (dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_DIRECTORY))
            RemoveTreeOnce(child);
        else
            DeleteFileW(child.c_str());
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

void RemoveTree(const std::wstring& path)
{
    // A console child's host process may keep its working folder open for a moment.
    for (int i = 0; i < 40 && PathExists(path); ++i) {
        // The first pass runs at once; 39 further ones wait 250 ms each, so it gives up silently
        // after about 10 seconds.
        if (i > 0)
            Sleep(250);
        RemoveTreeOnce(path);
    }
}

std::vector<std::wstring> ListFolder(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0)
            names.push_back(fd.cFileName);
    } while (FindNextFileW(hFind, &fd));
    // An open search handle can keep the folder from being removed, so it is closed before
    // RemoveTreeOnce deletes anything.
    FindClose(hFind);
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened or read in full gives an empty vector, just like an empty file.
std::vector<BYTE> ReadBytes(const std::wstring& path)
{
    std::vector<BYTE> bytes;
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, 0, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER li;
    if (GetFileSizeEx(hFile, &li)) {
        bytes.resize((size_t)li.QuadPart);
        DWORD cbRead = 0;
        if (!bytes.empty() && (!ReadFile(hFile, bytes.data(), (DWORD)bytes.size(), &cbRead, NULL) ||
                               cbRead != bytes.size()))
            bytes.clear();
    }
    CloseHandle(hFile);
    return bytes;
}

std::vector<BYTE> ResourceBytes(HMODULE hModule, WORD wId)
{
    HRSRC hInfo = FindResourceW(hModule, MAKEINTRESOURCEW(wId), L"FILE");
    if (hInfo == NULL)
        return std::vector<BYTE>();
    const BYTE* p = (const BYTE*)LockResource(LoadResource(hModule, hInfo));
    return std::vector<BYTE>(p, p + SizeofResource(hModule, hInfo));
}

// Both events are manual-reset, so a signal given before the other side waits is not lost.
CHeldChild::CHeldChild() : _name(UniqueName(L"held"))
{
    _hStarted = CreateEventW(NULL, TRUE, FALSE, (_name + L".started").c_str());
    _hGo = CreateEventW(NULL, TRUE, FALSE, (_name + L".go").c_str());
}

CHeldChild::~CHeldChild()
{
    // Lets the child go even when a failed assertion has left the test early.
    Release();
    CloseHandle(_hStarted);
    CloseHandle(_hGo);
}

bool CHeldChild::WaitStarted(DWORD dwMs)
{
    return WaitForSingleObject(_hStarted, dwMs) == WAIT_OBJECT_0;
}

// Also false before the child has made its mutex. The child makes it before signalling ".started",
// so the answer counts only after WaitStarted has succeeded.
bool CHeldChild::IsAlive()
{
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, (_name + L".alive").c_str());
    if (h == NULL)
        return false;
    DWORD dw = WaitForSingleObject(h, 0);
    // Either result makes this thread the owner; WAIT_ABANDONED means that the child was ended
    // while owning the mutex.
    if (dw == WAIT_OBJECT_0 || dw == WAIT_ABANDONED)
        ReleaseMutex(h);
    CloseHandle(h);
    return dw == WAIT_TIMEOUT;  // owned by someone else: the child
}

bool CHeldChild::WaitGone(DWORD dwMs)
{
    DWORD dwStart = GetTickCount();
    while (IsAlive()) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (GetTickCount() - dwStart > dwMs)
            return false;
        Sleep(50);
    }
    return true;
}

void CHeldChild::Release()
{
    SetEvent(_hGo);
}
