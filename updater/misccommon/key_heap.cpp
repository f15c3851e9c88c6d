// The key blocks' heap as every program links it: the process heap itself. In a file of its own
// so that a test's definitions replace both functions at link time (key_heap.h).
#include "key_heap.h"

namespace MiscCommon {

void* KeyBlockAlloc(SIZE_T cb, DWORD dwFlags)
{
    return HeapAlloc(GetProcessHeap(), dwFlags, cb);
}

void KeyBlockFree(void* p, SIZE_T cb)
{
    (void)cb;
    HeapFree(GetProcessHeap(), 0, p);
}

}  // namespace MiscCommon
