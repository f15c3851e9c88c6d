// The owners of what the leftovers' code opens (owners.h): the process list comes through the
// seam and goes back through it; folders, files and processes are Windows' own.
#pragma once

#include <windows.h>

#include "outside.h"
#include "owners.h"

struct LeftoverSnapshotTraits {
    typedef HANDLE Type;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static BOOL IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != NULL; }
    static void Release(Type h) { Outside::CloseHandle(h); }
};

// CreateFileW reports failure with INVALID_HANDLE_VALUE, OpenProcess with NULL.
struct LeftoverKernelTraits {
    typedef HANDLE Type;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static BOOL IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != NULL; }
    static void Release(Type h) { ::CloseHandle(h); }
};

typedef MiscCommon::COwner<LeftoverSnapshotTraits> CProcessSnapshot;
typedef MiscCommon::COwner<LeftoverKernelTraits> CKernelHandle;
