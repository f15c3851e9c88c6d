// CMiscCommon: the object, finding and opening the driver, its version, the model number and
// the teardown.
#include "misc_common.h"

#include <stdio.h>
#include <wchar.h>

#include <strsafe.h>

#include "build_settings.h"
#include "capsule.h"
#include "outside.h"
#include "owners.h"

namespace MiscCommon {

namespace {

const GUID g_guidDriverInterface = BUILD_DRIVER_INTERFACE_GUID_INIT;

const DWORD kTextChars = 256;
// RegQueryValueExW may write at most this many bytes: 128 characters with the terminator, in an
// array of kTextChars zeroed characters, so the text always ends inside the array.
const DWORD kVersionBytes = 256;

}  // namespace

void BuildBatteryQuery(BYTE* pPacket, WORD wIndex)
{
    ZeroMemory(pPacket, BATTERY_QUERY_SIZE);
    pPacket[0] = BATTERY_FUNCTION;
    pPacket[1] = BATTERY_SUB_FUNCTION;
    StoreLe16(pPacket + 2, 10);
    StoreLe16(pPacket + 4, BATTERY_QUERY_SIZE);
    StoreLe16(pPacket + 8, wIndex);
}

CMiscCommon::CMiscCommon()
    : _hDevice(INVALID_HANDLE_VALUE),
      _szVersion(NULL),
      _dwSessionId(0),
      _dwSequence(0),
      _pBlowfish(NULL),
      _bEncrypted(TRUE),
      _szLastError(NULL)
{
    _nVersion[0] = _nVersion[1] = _nVersion[2] = _nVersion[3] = 0;
    _szLastError = (LPWSTR)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kTextChars * sizeof(WCHAR));
}

CMiscCommon::~CMiscCommon()
{
    CloseDriver();
    if (_szLastError)
        HeapFree(GetProcessHeap(), 0, _szLastError);
    if (_szVersion)
        HeapFree(GetProcessHeap(), 0, _szVersion);
}

// The failure texts must not disturb the last-error value that the caller is to see.
void CMiscCommon::_SetErrorText(LPCWSTR pszText)
{
    if (!_szLastError)
        return;
    DWORD dwError = GetLastError();
    StringCchCopyW(_szLastError, kTextChars, pszText);
    SetLastError(dwError);
}

void CMiscCommon::_SetErrorTextNumber(LPCWSTR pszFormat, int nNumber)
{
    if (!_szLastError)
        return;
    DWORD dwError = GetLastError();
    StringCchPrintfW(_szLastError, kTextChars, pszFormat, nNumber);
    SetLastError(dwError);
}

BOOL CMiscCommon::IsDriverTooOld() const
{
    DWORD dwMajor = (DWORD)_nVersion[0];
    DWORD dwMinor = (DWORD)_nVersion[1];
    DWORD dwBuild = (DWORD)_nVersion[2];
    if (dwMajor == 0)
        return TRUE;
    if (dwMajor == 1 && dwMinor == 0 && dwBuild < 8)
        return TRUE;
    return FALSE;
}

void CMiscCommon::_ParseDriverVersion()
{
    if (!_szVersion)
        return;
    // Fields that do not convert keep their values.
    swscanf(_szVersion, L"%d.%d.%d.%d", &_nVersion[0], &_nVersion[1], &_nVersion[2], &_nVersion[3]);
}

int CMiscCommon::OpenDriver()
{
    if (_hDevice != INVALID_HANDLE_VALUE && _hDevice != NULL) {
        // Opening again would leak the handle and, the device being unshared, fail anyway.
        _SetErrorText(L"");
        return MISC_SUCCESS;
    }

    CInterfaceDetail detail;
    int nResult = _FindDeviceInterface(&detail);
    if (nResult != MISC_SUCCESS)
        return nResult;

    HANDLE hDevice = Outside::CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                          0, NULL);
    if (hDevice == INVALID_HANDLE_VALUE) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: CreateFile failed.");
        return MISC_OPEN_FAILED;
    }
    _hDevice = hDevice;
    _SetErrorText(L"");
    return MISC_SUCCESS;
}

// The first device interface of the driver's class, its path in *pDetail and, once per object,
// the driver's version. The device information set is released on return, before the device is
// opened.
int CMiscCommon::_FindDeviceInterface(CInterfaceDetail* pDetail)
{
    CDeviceInfoSet set(Outside::SetupDiGetClassDevsW(&g_guidDriverInterface, NULL, NULL,
                                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.IsValid()) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: SetupDiGetClassDevs failed.");
        return MISC_FAILED;
    }

    SP_DEVICE_INTERFACE_DATA ifData;
    ZeroMemory(&ifData, sizeof(ifData));
    ifData.cbSize = sizeof(ifData);
    if (!Outside::SetupDiEnumDeviceInterfaces(set.Get(), NULL, &g_guidDriverInterface, 0, &ifData)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: SetupDiEnumDeviceInterfaces failed.");
        return MISC_NOT_FOUND;
    }

    DWORD cbRequired = 0;
    Outside::SetupDiGetDeviceInterfaceDetailW(set.Get(), &ifData, NULL, 0, &cbRequired, NULL);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: SetupDiGetDeviceInterfaceDetail (First time) failed.");
        return MISC_FAILED;
    }

    // The record is at least its fixed part, whatever size was reported, so that cbSize fits.
    DWORD cbDetail = cbRequired;
    if (cbDetail < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        cbDetail = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!pDetail->Allocate(cbDetail, 0)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: HeapAlloc failed.");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return MISC_NO_MEMORY;
    }
    (*pDetail)->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);

    SP_DEVINFO_DATA devInfo;
    ZeroMemory(&devInfo, sizeof(devInfo));
    devInfo.cbSize = sizeof(devInfo);
    if (!Outside::SetupDiGetDeviceInterfaceDetailW(set.Get(), &ifData, pDetail->Get(), cbDetail, NULL, &devInfo)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: SetupDiGetDeviceInterfaceDetail (Second time) failed.");
        return MISC_FAILED;
    }

    if (!_szVersion)
        return _ReadDriverVersion(set.Get(), &devInfo);
    return MISC_SUCCESS;
}

// The driver's version from its software key; _szVersion holds it only when it was read.
int CMiscCommon::_ReadDriverVersion(HDEVINFO hSet, PSP_DEVINFO_DATA pDevInfo)
{
    CDeviceRegKey key(Outside::SetupDiOpenDevRegKey(hSet, pDevInfo, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ));
    if (key.Get() == (HKEY)INVALID_HANDLE_VALUE) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: SetupDiOpenDevRegKey failed.");
        return MISC_FAILED;
    }
    CHeapBlock<WCHAR> version;
    if (!version.Allocate(kTextChars * sizeof(WCHAR), HEAP_ZERO_MEMORY)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: _szVersion array initialize failed.");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return MISC_FAILED;
    }
    DWORD cbData = kVersionBytes;
    LSTATUS lStatus = Outside::RegQueryValueExW(key.Get(), L"DriverVersion", NULL, NULL, (LPBYTE)version.Get(), &cbData);
    if (lStatus != ERROR_SUCCESS) {
        _SetErrorText(L"MiscCommon::CMiscCommon::OpenDriver: RegQueryValueEx failed.");
        SetLastError((DWORD)lStatus);
        return MISC_FAILED;
    }
    version.Get()[kTextChars - 1] = L'\0';
    _szVersion = version.Detach();
    _ParseDriverVersion();
    return MISC_SUCCESS;
}

int CMiscCommon::GetModelNumber(BYTE* pBuffer, DWORD* pcbBuffer)
{
    if (IsDriverTooOld())
        return MISC_OLD_DRIVER;
    if (_hDevice == NULL || _hDevice == INVALID_HANDLE_VALUE)
        return MISC_NOT_OPEN;
    if (!pcbBuffer || (!pBuffer && *pcbBuffer != 0))
        return MISC_INVALID_ARGUMENT;

    BYTE abBlock[MODEL_BLOCK_SIZE];
    ZeroMemory(abBlock, sizeof(abBlock));
    DWORD cbReturned = 0;
    if (!Outside::DeviceIoControl(_hDevice, IOCTL_MISC_GET_MODEL, NULL, 0, abBlock, sizeof(abBlock), &cbReturned,
                                  NULL) ||
        cbReturned != MODEL_BLOCK_SIZE) {
        _SetErrorText(L"MiscCommon::CMiscCommon::GetModelNumber: DeviceIoControl failed.");
        return MISC_FAILED;
    }

    // Extended length: 0 for the 12 bytes at offset 40; 12 to 19 for 11 bytes there and the
    // rest at offset 96. Buffers below 20 bytes always get the short form.
    DWORD cbExtended = abBlock[MODEL_OFFSET_EXTENDED_LENGTH];
    DWORD cbForm = MODEL_SHORT_LENGTH;
    BOOL bLong = FALSE;
    if (cbExtended != 0) {
        if (cbExtended < 12 || cbExtended > 19)
            return MISC_FAILED;
        if (*pcbBuffer >= 20) {
            bLong = TRUE;
            cbForm = cbExtended;
        }
    }

    if (*pcbBuffer < cbForm) {
        *pcbBuffer = cbForm;
        return MISC_NO_MEMORY;
    }
    if (bLong) {
        CopyMemory(pBuffer, abBlock + MODEL_OFFSET_NUMBER, 11);
        CopyMemory(pBuffer + 11, abBlock + MODEL_OFFSET_CONTINUATION, cbForm - 11);
    } else {
        CopyMemory(pBuffer, abBlock + MODEL_OFFSET_NUMBER, MODEL_SHORT_LENGTH);
    }
    *pcbBuffer = cbForm;
    return MISC_SUCCESS;
}

void EndDriverSession(HANDLE hDevice, DWORD dwSessionId)
{
    BYTE abId[4];
    StoreLe32(abId, dwSessionId);
    DWORD cbReturned = 0;
    Outside::DeviceIoControl(hDevice, IOCTL_MISC_END_SESSION, abId, sizeof(abId), NULL, 0, &cbReturned, NULL);
}

void CMiscCommon::CloseDriver()
{
    if (_hDevice == INVALID_HANDLE_VALUE)
        return;
    if (_pBlowfish) {
        // The session's cipher context goes back to the heap wiped, through its owner.
        CCipherContext cipher;
        cipher.Attach(_pBlowfish, sizeof(BlowfishContext));
        _pBlowfish = NULL;
        EndDriverSession(_hDevice, _dwSessionId);
        _dwSessionId = 0;
        _dwSequence = 0;
    }
    Outside::CloseHandle(_hDevice);
    _hDevice = INVALID_HANDLE_VALUE;
}

}  // namespace MiscCommon
