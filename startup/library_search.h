// Where our programs load code from. Started from a downloads folder, a program's own folder
// and its current folder may hold anything a drive-by download left there, under the names of
// Windows' libraries or the vendor's: nothing is ever loaded from either. Windows' libraries
// come from the system folder only; the vendor's library and its COM server by full path.
#pragma once

#include <windows.h>

#include "owner.h"

// The first call of each program, before anything can load a library: the default search of
// every later load by bare name (ours and those that Windows' own DLLs make at run time) is
// the system folder alone. Windows 7 without its 2011 loader update lacks
// SetDefaultDllDirectories: there the current folder is taken out of the search, and the
// libraries that Windows' DLLs load by bare name at run time are loaded from the system folder
// now and kept, so that those later loads find them loaded already rather than searching the
// program's folder, which stays in that search. Returns the LIBRARY_SEARCH_* that was set up.
#define LIBRARY_SEARCH_SYSTEM_ONLY 0   // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)
#define LIBRARY_SEARCH_PRELOADED   1   // SetDllDirectoryW(L"") and the system's libraries preloaded
DWORD LimitLibrarySearch();

// The fallback's loads: the libraries of the list, without ".dll", that the system folder
// holds, by their full paths there.
extern const LPCWSTR g_rgpszPreloadedLibraries[];
extern const UINT g_cPreloadedLibraries;
void PreloadSystemLibraries();

// TRUE for a path that names its drive or share: "X:\..." or "\\server\...". A bare name, a
// relative path and a path rooted on the current drive ("\dir\file") are not full paths.
BOOL IsFullPath(LPCWSTR pszPath);

// Writes the system folder's full path into pszPath (MAX_PATH characters): for a 32-bit process
// on 64-bit Windows the 32-bit one, to which the file system redirects it. FALSE when it does
// not fit.
BOOL SystemFolder(LPWSTR pszPath);

// Writes the full path of pszFile (a bare file name) in the system folder into pszPath
// (MAX_PATH characters). For a 32-bit process on 64-bit Windows the path names the 32-bit
// system folder, to which the file system redirects it. FALSE when it does not fit.
BOOL SystemFolderFile(LPCWSTR pszFile, LPWSTR pszPath);

// Looks for the installed copy of pszFile (a bare file name) where installers put shared
// libraries: the system folder, the Windows folder, then each entry of PATH that is a full
// path, in that order; never the program's folder or the current folder. Writes the first
// existing file's full path into pszPath (MAX_PATH characters). FALSE when there is none.
BOOL FindInstalledLibrary(LPCWSTR pszFile, LPWSTR pszPath);

// Loads a library by its full path, so that its own dependencies are found beside it and in
// the system folder (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32 where
// the default directories are set; LOAD_WITH_ALTERED_SEARCH_PATH, which cannot be combined
// with those, where the loader does not know them). Refuses anything but a full path
// (ERROR_INVALID_PARAMETER).
HMODULE LoadLibraryByFullPath(LPCWSTR pszPath);

// FindInstalledLibrary, then LoadLibraryByFullPath. NULL with the last error set when the
// library is not installed (ERROR_MOD_NOT_FOUND) or does not load.
HMODULE LoadInstalledLibrary(LPCWSTR pszFile);

// A library that we loaded, freed when its owner goes.
struct LibraryTraits {
    typedef HMODULE Type;
    static Type Invalid() { return NULL; }
    static BOOL IsValid(Type h) { return h != NULL; }
    static void Release(Type h) { FreeLibrary(h); }
};
typedef COwner<LibraryTraits> CLibrary;
