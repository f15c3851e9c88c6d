// Payload resources, written out byte for byte straight from the loaded resource.
#include "embedded_file.h"

#include "owner.h"

// Nothing is looked up here; a missing resource first shows as NULL from GetData.
CEmbeddedFile::CEmbeddedFile(HMODULE hModule, WORD wResourceId)
    : _hModule(hModule), _wResourceId(wResourceId), _pszType(L"FILE"), _cbSize(0), _hResource(NULL), _pData(NULL)
{
}

CEmbeddedFile::~CEmbeddedFile()
{
    // A pointer handed out by GetData must not be used once this object is gone.
    if (_hResource != NULL) {
        FreeResource(_hResource);
        _hResource = NULL;
        _pData = NULL;
    }
    _pszType = NULL;
}

const BYTE* CEmbeddedFile::GetData(DWORD* pcbSize)
{
    if (_pData != NULL) {
        if (pcbSize != NULL)
            *pcbSize = _cbSize;
        return _pData;
    }
    // A handle without a pointer means an earlier LockResource failed; the retry then goes
    // straight to locking, with the size already kept.
    if (_hResource == NULL) {
        if (_hModule == NULL || _pszType == NULL || _pszType[0] == L'\0')
            return NULL;
        HRSRC hInfo = FindResourceW(_hModule, MAKEINTRESOURCEW(_wResourceId), _pszType);
        if (hInfo == NULL)
            return NULL;
        DWORD cbSize = SizeofResource(_hModule, hInfo);
        // SizeofResource also returns 0 on failure, so an empty resource counts as unavailable.
        if (cbSize == 0)
            return NULL;
        HGLOBAL hResource = LoadResource(_hModule, hInfo);
        if (hResource == NULL)
            return NULL;
        // Handle and size are stored together only after every step succeeded, so a failed attempt
        // leaves the object ready to start over.
        _hResource = hResource;
        _cbSize = cbSize;
    }
    const BYTE* pData = (const BYTE*)LockResource(_hResource);
    if (pData == NULL)
        return NULL;
    _pData = pData;
    if (pcbSize != NULL)
        *pcbSize = _cbSize;
    return _pData;
}

bool CEmbeddedFile::WriteToFile(LPCWSTR pszPath, HANDLE* phFile)
{
    if (phFile != NULL)
        *phFile = INVALID_HANDLE_VALUE;
    DWORD cbSize = 0;
    const BYTE* pData = GetData(&cbSize);
    if (pData == NULL)
        return false;

    // Created new, never over a file that is there already: whatever has that name is someone
    // else's. No delete sharing, so the file cannot be deleted or renamed while this handle is
    // open, and the caller who takes it over can hold it without a gap.
    CHandle file(CreateFileW(pszPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid())
        return false;
    DWORD cbWritten = 0;
    if (!WriteFile(file.Get(), pData, cbSize, &cbWritten, NULL))
        return false;
    if (phFile != NULL)
        *phFile = file.Detach();
    return true;
}
