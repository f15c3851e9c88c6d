// The owner of the process list, which comes through the seam and goes back through it
// (owner.h); folders, files and processes are Windows' own (CHandle).
#pragma once

#include <windows.h>

#include "outside.h"
#include "owner.h"

struct ProcessSnapshotTraits {
    typedef HANDLE Type;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static BOOL IsValid(Type h) { return h != INVALID_HANDLE_VALUE && h != NULL; }
    static void Release(Type h) { Outside::CloseHandle(h); }
};
typedef COwner<ProcessSnapshotTraits> CProcessSnapshot;
