// One payload file carried as a resource of type "FILE" in the program.
#pragma once

#include <windows.h>

class CEmbeddedFile {
public:
    CEmbeddedFile(HMODULE hModule, WORD wResourceId);
    ~CEmbeddedFile();

    // The resource's bytes, or NULL. The first successful call loads and locks the resource;
    // later calls return the same pointer. *pcbSize (optional) receives the size in bytes.
    const BYTE* GetData(DWORD* pcbSize);

    // Writes the whole resource to a new file at pszPath; false when a file or folder of that
    // name is there already, nothing written over it. With phFile the handle that wrote it
    // (write access, read sharing only, no delete sharing) is handed over open on success, for
    // the caller to close; otherwise, and on failure, *phFile is INVALID_HANDLE_VALUE.
    bool WriteToFile(LPCWSTR pszPath, HANDLE* phFile = NULL);

private:
    CEmbeddedFile(const CEmbeddedFile&);
    CEmbeddedFile& operator=(const CEmbeddedFile&);

    HMODULE _hModule;
    WORD _wResourceId;
    LPCWSTR _pszType;
    DWORD _cbSize;
    HGLOBAL _hResource;
    const BYTE* _pData;
};
