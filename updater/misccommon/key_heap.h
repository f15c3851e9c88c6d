// Where the blocks that hold key material come from and go back to. Only the wiping owners of
// owners.h call these; a block must never go back unwiped. Chosen at link time: the channel's
// tests link their own pair (key_heap_watch.cpp), which fails a test that frees one unwiped.
#pragma once

#include <windows.h>

namespace MiscCommon {

// A block of cb bytes from the process heap (dwFlags as for HeapAlloc); NULL when it has no room.
void* KeyBlockAlloc(SIZE_T cb, DWORD dwFlags);

// Gives back a wiped block of cb bytes that KeyBlockAlloc returned.
void KeyBlockFree(void* p, SIZE_T cb);

}  // namespace MiscCommon
