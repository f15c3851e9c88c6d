// Stand-in (fuzz build only): the device-interface records of the setup API.
#pragma once

#include <windows.h>

typedef void* HDEVINFO;

typedef struct _SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

// The path runs on past the one declared element, so a caller allocates the size reported by a
// first call, not sizeof.
typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

#define DIGCF_PRESENT 0x2u
#define DIGCF_DEVICEINTERFACE 0x10u
#define DICS_FLAG_GLOBAL 0x1u
#define DIREG_DRV 0x2u
#define SPINT_ACTIVE 0x1u
// Setup API errors have their high bits set, which keeps them apart from the small system codes in
// windows.h.
#define ERROR_KEY_DOES_NOT_EXIST 0xE0000204u
