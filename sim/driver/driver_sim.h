// The simulated system interface driver: the maker's driver as the updater's channel meets it,
// written from its wire formats. It publishes one device interface of the driver's class (the
// build setting's GUID), the registry value "DriverVersion", and answers the I/O control
// requests: the model block, the session handshake (Ini1 to Ini3, with a private value of its
// own, checking every byte it can), message capsules enciphered under the session key with the
// battery (0x42/0x02) and flat-pad (0x11/0x01) misc functions, and the end-session request.
// It keeps a record of every request that reached it.
//
// Tests set the configuration in-process (Config(), Reset()). A run of tapverk_sim.exe takes it
// from the INI file named by the environment variable TAPVERK_SIM_NOTEBOOK, section [driver],
// read at the first call that needs it. Keys (defaults in brackets):
//
//   present=1          0: no device interface of the driver's class
//   classdevs=1        0: SetupDiGetClassDevsW fails
//   detail_size=1      0: the first SetupDiGetDeviceInterfaceDetailW (the size query) fails
//   detail=1           0: the second SetupDiGetDeviceInterfaceDetailW fails
//   regkey=1           0: SetupDiOpenDevRegKey fails
//   version=1.0.8.0    text of the registry value "DriverVersion"
//   version_readable=1 0: reading "DriverVersion" fails (ERROR_FILE_NOT_FOUND)
//   open=1             0: CreateFileW on the device fails (ERROR_ACCESS_DENIED)
//   model=QXTW5N12345J model number, 0 to 19 characters; 13 or more use the long form
//   model_extlen=-1    forces byte 95 (the extended length) to this value
//   model_reply=128    number of bytes the model request returns (above 128: ERROR_MORE_DATA)
//   session=1          0: the driver has no session support (the probe gets ERROR_NOT_SUPPORTED)
//   ini1_reply=160  ini2_reply=20  ini3_reply=8     length of each handshake reply
//   bad_proof=-1       index (0 to 19) of a byte of the driver's proof that is sent wrong
//   bad_confirm=0      1: the Ini3 reply carries other words than the confirmation words
//   other_key=0        1: the driver holds another authentication key (refuses our proof)
//   b_top_bit=0        1: the public value B is sent with its top bit (bit 1055) set
//   battery0=0  battery1=0                 status of the battery query for index 0 and 1
//   flatpad=0                              status of the flat-pad query
//   flatpad_values=3,0,0,0                 the four values of a flat-pad reply with status 0
//   flatpad_length=0                       the length of a flat-pad reply with status 5
//   repeat=0           the next N capsule exchanges are answered with status 4
//   capsule_reply=-1   bytes a capsule request returns (-1: the whole reply capsule)
//   reply_length=-1    payload length written into reply capsules (-1: the reply length asked for)
//   reply_size=-1      size field written into reply capsules (-1: the true size)
//   record=            file that gets one line per request, appended as it arrives:
//                      GET_MODEL / SESSION probe / SESSION Ini1 / SESSION Ini2 ok|bad-proof /
//                      SESSION Ini3 ok|bad / CAPSULE 0x42/0x02 idx=0 status=0 seq=0 /
//                      CAPSULE 0x11/0x01 status=0 seq=1 / END_SESSION id=0x5E55A001 /
//                      REJECTED <what> for a request the driver refuses
#pragma once

#include <windows.h>
#include <setupapi.h>

#include <string>
#include <vector>

namespace SimDriver {

// The driver's control codes.
const DWORD kIoctlSession = 0x222000;
const DWORD kIoctlEndSession = 0x222004;
const DWORD kIoctlCapsule = 0x222008;
const DWORD kIoctlGetModel = 0x222940;
const DWORD kIoctlMiscFunction = 0x222944;

struct DriverConfig {
    BOOL bPresent;
    BOOL bClassDevs;
    BOOL bDetailSize;
    BOOL bDetail;
    BOOL bRegKey;
    std::wstring strVersion;
    BOOL bVersionReadable;
    BOOL bOpen;
    std::string strModel;
    int nModelExtLen;       // -1: from the model's length
    DWORD cbModelReply;
    BOOL bSession;
    DWORD cbIni1Reply;
    DWORD cbIni2Reply;
    DWORD cbIni3Reply;
    int iBadProofByte;      // -1: the proof is right
    BOOL bOtherAuthKey;     // the driver holds another authentication key
    BOOL bBadConfirm;
    BOOL bTopBitB;
    BYTE abBatteryStatus[2];
    BYTE bFlatPadStatus;
    WORD awFlatPadValues[4];
    WORD wFlatPadLength;
    int cRepeat;
    int cbCapsuleReply;     // -1: the whole capsule
    int nReplyLength;       // -1: true length
    LONGLONG nReplySize;    // -1: true size
    std::wstring strRecordPath;
};

// What reached the driver: one entry per DeviceIoControl on the device.
struct DriverRequest {
    DWORD dwCode;
    std::vector<BYTE> input;    // the bytes as they arrived
    DWORD cbOutput;             // size of the caller's output buffer
    std::vector<BYTE> payload;  // capsule requests: the deciphered payload (the request record)
    BOOL bAccepted;             // false when the driver refused the request
    std::string strLine;        // the line written to the record file
};

// Defaults (above), an empty record, no open handles, no session. Marks the scenario loaded, so
// the environment is not read afterwards.
void Reset();

// Reset, then the [driver] section of an INI file over the defaults.
void LoadScenario(LPCWSTR pszIniPath);

// The live configuration; tests change it between calls.
DriverConfig& Config();

const std::vector<DriverRequest>& Requests();
void ClearRequests();
// Requests with this code, in order.
std::vector<DriverRequest> RequestsWithCode(DWORD dwCode);

// Handles the seam gave out and did not get back.
LONG OpenDeviceCount();
LONG OpenKeyCount();
LONG OpenDeviceSetCount();
// Times the value "DriverVersion" was read.
LONG VersionReadCount();

// The driver's view of the session.
BOOL SessionActive();
DWORD SessionId();          // the identifier of the current or last session
DWORD CapsuleCount();       // capsule requests accepted in the current or last session

// The device path the interface reports.
LPCWSTR DevicePath();

// The seam's device functions, with the contracts of the Windows calls of the same name.
HDEVINFO SetupDiGetClassDevsW(const GUID* pClassGuid, PCWSTR pszEnumerator, HWND hwndParent, DWORD dwFlags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, const GUID* pInterfaceClassGuid,
                                 DWORD dwMemberIndex, PSP_DEVICE_INTERFACE_DATA pInterfaceData);
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W pDetail, DWORD cbDetail,
                                      PDWORD pcbRequired, PSP_DEVINFO_DATA pDevInfoData);
HKEY SetupDiOpenDevRegKey(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, DWORD dwScope, DWORD dwHwProfile,
                          DWORD dwKeyType, REGSAM samDesired);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO hDevInfo);
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR pszValueName, LPDWORD pdwReserved, LPDWORD pdwType, LPBYTE pbData,
                         LPDWORD pcbData);
LSTATUS RegCloseKey(HKEY hKey);
HANDLE CreateFileW(LPCWSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES pSecurity,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID pInBuffer, DWORD cbInBuffer, LPVOID pOutBuffer,
                     DWORD cbOutBuffer, LPDWORD pcbReturned, LPOVERLAPPED pOverlapped);
// True for a device handle that CreateFileW handed out and that is still open.
BOOL IsDeviceHandle(HANDLE h);
BOOL CloseDeviceHandle(HANDLE h);

}  // namespace SimDriver
