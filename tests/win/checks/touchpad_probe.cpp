// Runs the touchpad check in a process of its own, so that the library search starts from
// what Windows gives every new process. Exit code: the check's outcome.
#include <windows.h>

#include "checks.h"

int wmain()
{
    BOOL bNotListed = FALSE;
    return (int)CheckTouchpad(&bNotListed);
}
