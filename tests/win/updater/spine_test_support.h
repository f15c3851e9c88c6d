// Helpers of the spine tests: the child program, temporary folders, and a handle on a child
// started with "hold NAME" (see runner_child.cpp).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

std::wstring ExeDir();                      // folder of the running test program
std::wstring ChildPath();                   // runner_child.exe beside it
std::wstring TempDir();                     // GetTempPathW without the trailing backslash
std::wstring MakeScratchDir(LPCWSTR pszTag);  // a new empty folder under the temporary folder
void RemoveTree(const std::wstring& path);
bool PathExists(const std::wstring& path);
std::vector<BYTE> ReadBytes(const std::wstring& path);
std::vector<BYTE> ResourceBytes(HMODULE hModule, WORD wId);  // a "FILE" resource
std::vector<std::wstring> ListFolder(const std::wstring& dir);  // names, sorted, no . and ..
std::wstring UniqueName(LPCWSTR pszTag);

// Watches a child that runs "hold NAME". Create it before the child starts.
class CHeldChild {
public:
    CHeldChild();
    ~CHeldChild();
    const std::wstring& Name() const { return _name; }
    std::wstring Args() const { return L"hold " + _name; }
    bool WaitStarted(DWORD dwMs);  // the child has signalled that it runs
    bool IsAlive();                // it still owns its mutex
    bool WaitGone(DWORD dwMs);     // its mutex is gone: the child has ended
    void Release();                // lets it exit by itself

private:
    std::wstring _name;
    HANDLE _hStarted;
    HANDLE _hGo;
};
