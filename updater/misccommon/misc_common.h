// CMiscCommon: the only path to the PC maker's system interface driver (docs/driver-channel.md).
// Methods return 0 or one of the MISC_* numbers below; a failure that comes from a system call
// leaves that call's error code as the thread's last-error value. The English failure text
// (GetLastErrorText) is for debugging only; nobody shows it. One object serves one thread.
#pragma once

#include <windows.h>
#include <winioctl.h>
#include <setupapi.h>

#include "blowfish.h"

namespace MiscCommon {

// I/O control codes of the driver (device type FILE_DEVICE_UNKNOWN, buffered, any access).
#define IOCTL_MISC_SESSION CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_MISC_END_SESSION CTL_CODE(FILE_DEVICE_UNKNOWN, 0x801, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_MISC_CAPSULE CTL_CODE(FILE_DEVICE_UNKNOWN, 0x802, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_MISC_GET_MODEL CTL_CODE(FILE_DEVICE_UNKNOWN, 0xA50, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_MISC_FUNCTION CTL_CODE(FILE_DEVICE_UNKNOWN, 0xA51, METHOD_BUFFERED, FILE_ANY_ACCESS)

// Results of the int methods.
enum {
    MISC_SUCCESS = 0,
    MISC_FAILED = 2,            // a system call or driver request failed, or the answer was unusable
    MISC_INVALID_ARGUMENT = 3,
    MISC_NO_MEMORY = 5,         // GetModelNumber: the buffer is too small, the needed size is returned
    MISC_NOT_FOUND = 6,         // OpenDriver: no device interface; _Initialize: authentication failed
    MISC_NOT_OPEN = 8,          // _Encrypt/_Decrypt: no cipher context
    MISC_OLD_DRIVER = 10,       // the driver is older than 1.0.8
    MISC_OPEN_FAILED = 11,
};

// Model information block returned by IOCTL_MISC_GET_MODEL.
#define MODEL_BLOCK_SIZE 128
#define MODEL_OFFSET_NUMBER 40
#define MODEL_OFFSET_EXTENDED_LENGTH 95
#define MODEL_OFFSET_CONTINUATION 96
#define MODEL_SHORT_LENGTH 12

// Misc-function packet: the caller's buffer carries the request and receives the reply in place.
//   0 function code (reply: status)  1 sub-function  2 request length  4 reply length  6 zero  8 data
#define MISC_PACKET_HEADER_SIZE 8
#define MISC_STATUS_SUCCESS 0
#define MISC_STATUS_REPEAT 4
#define MISC_STATUS_MORE_DATA 5

// Battery query: 0x42/0x02, 14-byte buffer, request 10, reply 14, battery index at offset 8.
#define BATTERY_QUERY_SIZE 14
#define BATTERY_FUNCTION 0x42
#define BATTERY_SUB_FUNCTION 0x02

// Flat-pad query: 0x11/0x01, 22-byte packet, setup item 0x00008002 at offset 8.
#define FLATPAD_QUERY_SIZE 22
#define FLATPAD_FUNCTION 0x11
#define FLATPAD_SUB_FUNCTION 0x01
#define FLATPAD_SETUP_ITEM 0x00008002u

// Fills a zeroed battery query for index wIndex (0 or 1) into a 14-byte buffer.
void BuildBatteryQuery(BYTE* pPacket /* BATTERY_QUERY_SIZE */, WORD wIndex);

// Ends session dwSessionId at the driver (IOCTL_MISC_END_SESSION); the answer is not looked at.
void EndDriverSession(HANDLE hDevice, DWORD dwSessionId);

struct HANDSHAKE_STATE;
class CCipherContext;
class CInterfaceDetail;

class CMiscCommon {
public:
    CMiscCommon();
    ~CMiscCommon();

    // Finds the first device interface of the driver's class, reads the driver version (once
    // per object) and opens the device. 0, 2, 5, 6, 11. An object that is already open stays
    // as it is and gets 0.
    int OpenDriver();

    // Copies the model number, without a terminator, into pBuffer. *pcbBuffer is the buffer
    // size on entry and the bytes stored (or needed, with 5) on return. A null buffer with a
    // size of 0 asks for the size. 0, 2, 3, 5, 8, 10.
    int GetModelNumber(BYTE* pBuffer, DWORD* pcbBuffer);

    // Ends the session at the driver and closes the device; a second call does nothing.
    void CloseDriver();

    // Authenticated key exchange with the driver. 0 when a session is up, or when the driver
    // has no session support (capsules then travel in clear); 2, 5, 6, 10 on failure.
    int _Initialize();

    // One misc-function exchange in a message capsule, shaped like DeviceIoControl.
    BOOL EncapsuledDeviceIoControl(LPVOID pRequest, DWORD cbRequest, LPVOID pReply, DWORD cbReply,
                                   LPDWORD pcbReturned);

    // Sends the packet (lengths at offsets 2 and 4, both at most sizePacket) and receives the
    // reply in place; a first reply with status 4 is repeated once after 100 ms. 0 whenever the
    // driver answered, whatever the status. 0, 2, 3, 5, 8, 10.
    int CallMiscFunction(BYTE* pPacket, DWORD sizePacket);

    // The setup utility's flat-pad option. *pwLength must be 0 on entry. With status 0 the four
    // values are stored, with status 5 the length of further data. 0, 2, 3, 5, 8, 10.
    int GetFlatPadSetting(BYTE* pbStatus, WORD* pwValue1, WORD* pwValue2, WORD* pwValue3, WORD* pwValue4,
                          WORD* pwLength);

    // The version gate: true while the driver is older than 1.0.8 (or no version was read).
    BOOL IsDriverTooOld() const;

    // The driver's version as its registry value gives it ("" until OpenDriver has read it).
    LPCWSTR GetDriverVersion() const { return _szVersion != NULL ? _szVersion : L""; }

    // Text of the most recent failure (empty after a successful OpenDriver or CallMiscFunction).
    LPCWSTR GetLastErrorText() const { return _szLastError; }

private:
    CMiscCommon(const CMiscCommon&);
    CMiscCommon& operator=(const CMiscCommon&);

    void _ParseDriverVersion();
    BYTE* _InitializeMessageCapsule(const void* pPayload, DWORD cbPayload);
    int _Encrypt(BYTE* pCapsule, DWORD cbCapsule);
    int _Decrypt(BYTE* pCapsule, DWORD cbCapsule);

    // The handshake, phase by phase (misc_common_handshake.cpp); each returns a MISC_* result.
    int _RunHandshake(HANDSHAKE_STATE* pState);
    BOOL _DriverHasSessions();
    int _DrawSecrets(HANDSHAKE_STATE* pS);
    int _ExchangeIni1(HANDSHAKE_STATE* pS);
    int _ComputeProofs(HANDSHAKE_STATE* pS);
    int _ExchangeIni2(HANDSHAKE_STATE* pS);
    int _DeriveKeyEncryptionKey(HANDSHAKE_STATE* pS);
    int _ExchangeIni3(HANDSHAKE_STATE* pS, CCipherContext* pCipher);
    int _CheckConfirmation(HANDSHAKE_STATE* pS, CCipherContext* pCipher);

    // OpenDriver's steps (misc_common_open.cpp).
    int _FindDeviceInterface(CInterfaceDetail* pDetail);
    int _ReadDriverVersion(HDEVINFO hSet, PSP_DEVINFO_DATA pDevInfo);

    void _SetErrorText(LPCWSTR pszText);
    void _SetErrorTextNumber(LPCWSTR pszFormat, int nNumber);

    HANDLE _hDevice;
    LPWSTR _szVersion;
    DWORD _dwSessionId;
    DWORD _dwSequence;
    BlowfishContext* _pBlowfish;
    BOOL _bEncrypted;
    LPWSTR _szLastError;
    int _nVersion[4];

    friend class CMiscCommonProbe;  // white-box access for the channel's tests
};

}  // namespace MiscCommon
