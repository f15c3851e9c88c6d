// Where the blocks that hold key material (a cipher context, a key schedule's inputs) come from
// and go back to: the process heap. Only the wiping owners of owners.h call these, after the
// wipe; the block must hold zeros when it is handed back.
//
// Chosen at link time, like the random source's seed: every program links the library's
// definitions (key_heap.cpp), and the channel's tests link their own pair, which looks at every
// block as it goes back and fails the test that frees one unwiped. The shipped program holds no
// switch for it.
#pragma once

#include <windows.h>

namespace MiscCommon {

// A block of cb bytes from the process heap (dwFlags as for HeapAlloc); NULL when it has no room.
void* KeyBlockAlloc(SIZE_T cb, DWORD dwFlags);

// Gives back a wiped block of cb bytes that KeyBlockAlloc returned.
void KeyBlockFree(void* p, SIZE_T cb);

}  // namespace MiscCommon
