// Resource identifiers of tapverk (shared by the resource script and the code).
#pragma once

#define IDS_TITLE                      132
#define IDS_ERR_DRIVER_ACCESS          133
#define IDS_ERR_NO_AC_ADAPTER          134
#define IDS_ERR_LAUNCH_FAILED          135
#define IDS_ERR_UNSUPPORTED_MODEL      136
#define IDS_ERR_UNSUPPORTED_OS         137
#define IDS_ERR_FLATPAD_DISABLED       138
#define IDS_ERR_TOUCHPAD_NOT_FOUND     139
#define IDS_ERR_TOUCHPAD_DISABLED      140
#define IDS_INFO_UPDATE_NOT_NEEDED     141
#define IDS_ERR_NO_BATTERY             142
#define IDS_ERR_SMBUS_DRIVER_DISABLED  143
#define IDS_ERR_OTHER_USER_RUNNING     144
#define IDS_ERR_RUN_AS_ADMIN_SELECTED  145
#define IDS_ERR_NEED_ADMIN             146
// Not an outcome: the reason Windows lists for the shutdown the window holds up during a flash.
#define IDS_SHUTDOWN_BLOCK_REASON      147
// A reflash tool of an earlier run still writes: this run touches nothing.
#define IDS_ERR_UPDATE_STILL_RUNNING   148
// The update has ended and Windows must be restarted: the restart could not be started, or the
// window's loop failed after a verified flash.
#define IDS_INFO_RESTART_NEEDED        149

#define IDI_APP                        128

// Embedded payload, type "FILE", language 1041.
#define IDR_REFLASH_X86                300
#define IDR_REFLASH_X64                301
// Staged on both architectures, while ChoosePayload picks one reflash tool and one info tool to
// match the native processor.
#define IDR_FIRMWARE_IMAGE             302
#define IDR_INFOTOOL_X86               303
#define IDR_INFOTOOL_X64               304
