// The key blocks' heap of the channel's tests (key_heap.h): the process heap as in the program,
// with a look at every block as it goes back. A block that reaches the heap with any byte not
// zero fails the test that is running; so does a block that a wiping owner hands back without
// the key heap having handed it out. The test program links these definitions, so the library's
// are left out of it.
#include "key_heap_watch.h"

#include <gtest/gtest.h>

#include <map>

#include "key_heap.h"

namespace {

// Blocks handed out and not yet back: address and size.
std::map<const void*, SIZE_T>& Outstanding()
{
    static std::map<const void*, SIZE_T> blocks;
    return blocks;
}

}  // namespace

namespace MiscCommon {

void* KeyBlockAlloc(SIZE_T cb, DWORD dwFlags)
{
    void* p = HeapAlloc(GetProcessHeap(), dwFlags, cb);
    if (p)
        Outstanding()[p] = cb;
    return p;
}

void KeyBlockFree(void* p, SIZE_T cb)
{
    SIZE_T cbHandedOut = cb;
    std::map<const void*, SIZE_T>::iterator it = Outstanding().find(p);
    if (it == Outstanding().end()) {
        ADD_FAILURE() << "a wiping owner gave back a block of " << cb << " bytes that the key heap never handed out";
    } else {
        cbHandedOut = it->second;
        EXPECT_EQ(cbHandedOut, cb) << "a key block went back with another size than it was handed out with";
        Outstanding().erase(it);
    }
    // Every byte the block was handed out with, whatever size the owner believed it had.
    const BYTE* pb = static_cast<const BYTE*>(p);
    for (SIZE_T i = 0; i < cbHandedOut; ++i) {
        if (pb[i] != 0) {
            ADD_FAILURE() << "a key block of " << cbHandedOut << " bytes reached the heap unwiped (byte " << i
                          << " is " << (unsigned)pb[i] << ")";
            break;
        }
    }
    HeapFree(GetProcessHeap(), 0, p);
}

}  // namespace MiscCommon

bool KeyBlockOutstanding(const void* p)
{
    return Outstanding().count(p) != 0;
}

void ExpectEveryKeyBlockReturned()
{
    for (const auto& block : Outstanding())
        ADD_FAILURE() << "a key block of " << block.second
                      << " bytes did not go back through a wiping owner (freed unwiped, or kept)";
    Outstanding().clear();
}
