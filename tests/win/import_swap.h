// Pointing one of the test program's own imports at a function of the test's, for a while: the
// product code linked into the program calls Windows through these imports, so a test can see
// or fail a call (MessageBoxW, HeapAlloc) that Wine would never fail.
#pragma once

#include <windows.h>

// This program's import address of a function, found by the address the loader put there.
inline void** ImportSlotOf(void* pfnTarget)
{
    BYTE* pBase = (BYTE*)GetModuleHandleW(NULL);
    IMAGE_NT_HEADERS* pNt = (IMAGE_NT_HEADERS*)(pBase + ((IMAGE_DOS_HEADER*)pBase)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (IMAGE_IMPORT_DESCRIPTOR* pDesc = (IMAGE_IMPORT_DESCRIPTOR*)(pBase + dir.VirtualAddress); pDesc->Name != 0;
         ++pDesc) {
        for (void** pSlot = (void**)(pBase + pDesc->FirstThunk); *pSlot != NULL; ++pSlot) {
            if (*pSlot == pfnTarget)
                return pSlot;
        }
    }
    return NULL;
}

// Points the import slot at pfn for its lifetime.
class CImportSwap {
public:
    CImportSwap(void** pSlot, void* pfn) : _pSlot(pSlot), _pfnOld(pSlot ? *pSlot : NULL)
    {
        Write(pfn);
    }
    ~CImportSwap() { Write(_pfnOld); }
    CImportSwap(const CImportSwap&) = delete;
    CImportSwap& operator=(const CImportSwap&) = delete;

private:
    void Write(void* pfn)
    {
        DWORD dwOld = 0;
        if (_pSlot && VirtualProtect(_pSlot, sizeof(void*), PAGE_READWRITE, &dwOld)) {
            *_pSlot = pfn;
            VirtualProtect(_pSlot, sizeof(void*), dwOld, &dwOld);
        }
    }
    void** _pSlot;
    void* _pfnOld;
};
