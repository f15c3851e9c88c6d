// The channel's tests' own key heap (key_heap_watch.cpp), linked in place of the library's: it
// fails the running test as soon as a wiping owner gives back a block that still holds a
// non-zero byte, and it knows which blocks it has handed out and not yet got back.
#pragma once

#include <windows.h>

// Whether p is a key block that was handed out and has not come back through a wiping owner.
bool KeyBlockOutstanding(const void* p);

// Fails the test for every key block that has not come back (freed by hand, or kept), then
// forgets them, so that the next test starts clean.
void ExpectEveryKeyBlockReturned();
