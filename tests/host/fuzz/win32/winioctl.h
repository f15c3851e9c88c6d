// Stand-in (fuzz build only): the control-code layout of a device I/O control request.
#pragma once

#define FILE_DEVICE_UNKNOWN 0x22u
#define METHOD_BUFFERED 0u
#define FILE_ANY_ACCESS 0u
#define CTL_CODE(type, function, method, access) (((type) << 16) | ((access) << 14) | ((function) << 2) | (method))
