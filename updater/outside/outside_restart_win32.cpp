// The shipped program's deletions at restart, straight to Windows. A file of its own, so that
// only what registers them links the call: TapCheck, which removes nothing, does not import it.
#include "outside.h"

namespace Outside {

BOOL MoveFileExW(LPCWSTR pszExistingFileName, LPCWSTR pszNewFileName, DWORD dwFlags)
{
    return ::MoveFileExW(pszExistingFileName, pszNewFileName, dwFlags);
}

}  // namespace Outside
