// The loader of Windows 7 without its 2011 update, as the programs' start-up sees it: none of
// the newer calls is found. Linked into the test program in place of the library's lookup.
#include "loader_calls.h"

FARPROC FindLoaderCall(LPCSTR)
{
    return NULL;
}
