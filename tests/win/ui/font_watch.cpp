#include "font_watch.h"

#include <string.h>

#include <vector>

namespace {

typedef HFONT(WINAPI* CreateFontWFn)(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                     DWORD, LPCWSTR);
typedef HGDIOBJ(WINAPI* SelectObjectFn)(HDC, HGDIOBJ);
typedef BOOL(WINAPI* DeleteObjectFn)(HGDIOBJ);

CreateFontWFn g_pfnCreateFontW = NULL;
SelectObjectFn g_pfnSelectObject = NULL;
DeleteObjectFn g_pfnDeleteObject = NULL;

std::vector<HFONT> g_alive;
std::vector<HDC> g_dcs;  // every device context one of the watched fonts went into
int g_cCreated = 0;
int g_cRefused = 0;

bool IsWatched(HGDIOBJ h, size_t* pIndex)
{
    for (size_t i = 0; i < g_alive.size(); ++i)
        if (g_alive[i] == h) {
            *pIndex = i;
            return true;
        }
    return false;
}

bool StillSelected(HGDIOBJ h)
{
    for (HDC hdc : g_dcs)
        if (GetCurrentObject(hdc, OBJ_FONT) == h)
            return true;
    return false;
}

HFONT WINAPI WatchedCreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                                LPCWSTR pszFaceName)
{
    HFONT hFont = g_pfnCreateFontW(cHeight, cWidth, cEscapement, cOrientation, cWeight, bItalic, bUnderline,
                                   bStrikeOut, iCharSet, iOutPrecision, iClipPrecision, iQuality, iPitchAndFamily,
                                   pszFaceName);
    if (hFont) {
        ++g_cCreated;
        g_alive.push_back(hFont);
    }
    return hFont;
}

HGDIOBJ WINAPI WatchedSelectObject(HDC hdc, HGDIOBJ h)
{
    size_t i = 0;
    if (IsWatched(h, &i)) {
        bool bKnown = false;
        for (HDC hdcSeen : g_dcs)
            bKnown = bKnown || hdcSeen == hdc;
        if (!bKnown)
            g_dcs.push_back(hdc);
    }
    return g_pfnSelectObject(hdc, h);
}

BOOL WINAPI WatchedDeleteObject(HGDIOBJ h)
{
    size_t i = 0;
    if (!IsWatched(h, &i))
        return g_pfnDeleteObject(h);
    if (StillSelected(h)) {
        ++g_cRefused;
        return FALSE;
    }
    const BOOL bDeleted = g_pfnDeleteObject(h);
    if (bDeleted)
        g_alive.erase(g_alive.begin() + (std::ptrdiff_t)i);
    return bDeleted;
}

// Points every import slot of gdi32's pszName in this program at pNew; the first original
// goes to *ppOriginal (NULL: none found).
void ReplaceImport(const char* pszName, ULONG_PTR pNew, ULONG_PTR* ppOriginal)
{
    BYTE* pBase = (BYTE*)GetModuleHandleW(NULL);
    const IMAGE_NT_HEADERS* pNt = (const IMAGE_NT_HEADERS*)(pBase + ((const IMAGE_DOS_HEADER*)pBase)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return;
    for (const IMAGE_IMPORT_DESCRIPTOR* pDesc = (const IMAGE_IMPORT_DESCRIPTOR*)(pBase + dir.VirtualAddress);
         pDesc->Name != 0; ++pDesc) {
        if (_stricmp((const char*)(pBase + pDesc->Name), "gdi32.dll") != 0 || pDesc->OriginalFirstThunk == 0)
            continue;
        const IMAGE_THUNK_DATA* pNames = (const IMAGE_THUNK_DATA*)(pBase + pDesc->OriginalFirstThunk);
        IMAGE_THUNK_DATA* pSlots = (IMAGE_THUNK_DATA*)(pBase + pDesc->FirstThunk);
        for (; pNames->u1.AddressOfData != 0; ++pNames, ++pSlots) {
            if (IMAGE_SNAP_BY_ORDINAL(pNames->u1.Ordinal))
                continue;
            const IMAGE_IMPORT_BY_NAME* pByName = (const IMAGE_IMPORT_BY_NAME*)(pBase + pNames->u1.AddressOfData);
            if (strcmp((const char*)pByName->Name, pszName) != 0)
                continue;
            DWORD dwProtect = 0;
            if (!VirtualProtect(&pSlots->u1.Function, sizeof(pSlots->u1.Function), PAGE_READWRITE, &dwProtect))
                continue;
            if (*ppOriginal == 0)
                *ppOriginal = (ULONG_PTR)pSlots->u1.Function;
            pSlots->u1.Function = pNew;
            VirtualProtect(&pSlots->u1.Function, sizeof(pSlots->u1.Function), dwProtect, &dwProtect);
        }
    }
}

template <typename Fn>
bool Replace(const char* pszName, Fn pfnWatched, Fn* ppfnOriginal)
{
    ULONG_PTR original = 0;
    ReplaceImport(pszName, reinterpret_cast<ULONG_PTR>(pfnWatched), &original);
    *ppfnOriginal = reinterpret_cast<Fn>(original);
    return original != 0;
}

template <typename Fn>
void PutBack(const char* pszName, Fn pfnOriginal)
{
    if (pfnOriginal) {
        ULONG_PTR ignored = 0;
        ReplaceImport(pszName, reinterpret_cast<ULONG_PTR>(pfnOriginal), &ignored);
    }
}

}  // namespace

CFontWatch::CFontWatch()
{
    g_alive.clear();
    g_dcs.clear();
    g_cCreated = 0;
    g_cRefused = 0;
    const bool bCreate = Replace("CreateFontW", &WatchedCreateFontW, &g_pfnCreateFontW);
    const bool bSelect = Replace("SelectObject", &WatchedSelectObject, &g_pfnSelectObject);
    const bool bDelete = Replace("DeleteObject", &WatchedDeleteObject, &g_pfnDeleteObject);
    _bWatching = bCreate && bSelect && bDelete;
}

CFontWatch::~CFontWatch()
{
    PutBack("CreateFontW", g_pfnCreateFontW);
    PutBack("SelectObject", g_pfnSelectObject);
    PutBack("DeleteObject", g_pfnDeleteObject);
    // A leaked font must not stay in the process for the cases after this one.
    for (HFONT hFont : g_alive)
        if (!StillSelected(hFont))
            DeleteObject(hFont);
    g_alive.clear();
    g_dcs.clear();
}

int CFontWatch::Created() const { return g_cCreated; }
int CFontWatch::Alive() const { return (int)g_alive.size(); }
int CFontWatch::RefusedDeletes() const { return g_cRefused; }
