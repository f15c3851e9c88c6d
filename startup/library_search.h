// Where our programs load code from. Started from a downloads folder, a program's own folder
// and its current folder may hold anything a drive-by download left there, under the names of
// Windows' libraries or the vendor's: nothing is ever loaded from either. Windows' libraries
// come from the system folder only; the vendor's library and its COM server by full path.
#pragma once

#include <windows.h>

#include "owner.h"

// The first call of each program, before anything can load a library. FALSE where the loader
// lacks SetDefaultDllDirectories or refuses it: nothing else keeps the program's own folder out
// of the search, so a program must then refuse to run (old_loader_test; docs/architecture.md,
// "Where code is loaded from").
BOOL LimitLibrarySearch();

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
// path, in that order; never the program's folder or the current folder (library_search_test).
// Writes the first existing file's full path into pszPath (MAX_PATH characters).
BOOL FindInstalledLibrary(LPCWSTR pszFile, LPWSTR pszPath);

// Loads a library by its full path, so that the dependencies of its import table are found
// beside it and in the system folder (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
// LOAD_LIBRARY_SEARCH_SYSTEM32). Refuses anything but a full path (ERROR_INVALID_PARAMETER).
HMODULE LoadLibraryByFullPath(LPCWSTR pszPath);

// A library that we loaded, freed when its owner goes.
struct LibraryTraits {
    typedef HMODULE Type;
    static Type Invalid() { return NULL; }
    static BOOL IsValid(Type h) { return h != NULL; }
    static void Release(Type h) { FreeLibrary(h); }
};
typedef COwner<LibraryTraits> CLibrary;

// The installed copy of a library (FindInstalledLibrary), loaded by its full path for as long
// as the owner lives. What the library loads by bare name at run time is looked for in the
// library's own folder as well as in the system folder (AddDllDirectory while it is loaded,
// removed once it is freed); the program's and the current folder stay out of that search.
class CInstalledLibrary {
public:
    CInstalledLibrary() {}

    // FindInstalledLibrary, then LoadLibraryByFullPath. FALSE with the last error set when the
    // library is not installed (ERROR_MOD_NOT_FOUND) or does not load.
    BOOL Load(LPCWSTR pszFile);
    HMODULE Get() const { return _library.Get(); }

private:
    CInstalledLibrary(const CInstalledLibrary&);
    CInstalledLibrary& operator=(const CInstalledLibrary&);

    struct DllDirectoryTraits {
        typedef PVOID Type;
        static Type Invalid() { return NULL; }
        static BOOL IsValid(Type pv) { return pv != NULL; }
        static void Release(Type pv);
    };
    // Declared in this order so that the library is freed before its folder leaves the search.
    COwner<DllDirectoryTraits> _directory;
    CLibrary _library;
};
