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

    // Writes the whole resource to a new file at pszPath (replacing any file of that name).
    bool WriteToFile(LPCWSTR pszPath);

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
