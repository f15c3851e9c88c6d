// Posts one message to a program's window from outside, as another program or the system
// would. Usage:
//   window_post <window class> <message> <wParam>
// message and wParam are numbers (0x... for hexadecimal); lParam is 0. Exit code: 0 posted,
// 1 no top-level window of that class or the post failed, 2 bad arguments.
#include <windows.h>
#include <stdlib.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    HWND hWnd = FindWindowW(argv[1], NULL);
    if (hWnd == NULL)
        return 1;
    UINT uMsg = (UINT)wcstoul(argv[2], NULL, 0);
    WPARAM wParam = (WPARAM)wcstoul(argv[3], NULL, 0);
    return PostMessageW(hWnd, uMsg, wParam, 0) ? 0 : 1;
}
