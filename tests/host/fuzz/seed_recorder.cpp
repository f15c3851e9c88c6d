/*
 * Calls made through the Outside seam are forwarded to SimDriver, and answers that matter to a
 * replay are appended, in call order, to the stream last given to RecordTo. Calls that release a
 * handle are forwarded without a record, while the power and token queries fail at once. The
 * stream pointer, the plain-capsule switch and the last version value are shared by the whole
 * file, so one recording runs at a time. With no stream set the calls still work and only the
 * writing is left out.
 */
#include "seed_recorder.h"

#include <setupapi.h>

#include "byte_order.h"
#include "driver_internal.h"
#include "driver_sim.h"
#include "misc_common.h"
#include "outside.h"

namespace SeedRecorder {
namespace {

// Borrowed and not freed here: the writer has to stay alive until RecordTo is given another
// pointer or null.
CAnswerWriter* g_pOut = NULL;
bool g_bPlainCapsules = false;
std::vector<uint8_t> g_version;

// Reads GetLastError, so it has to run straight after the simulated call, before anything else can
// change the error. A success is written with error 0, whatever value was left over.
void Outcome(BOOL bOk)
{
    if (!g_pOut)
        return;
    g_pOut->Byte(bOk ? 1 : 0);
    g_pOut->Dword(bOk ? 0 : GetLastError());
}

// The blocks the fuzzed driver enciphers again (fuzz_driver.cpp), deciphered here.
void DecipherCapsule(BYTE* p, DWORD cb)
{
    if (cb < 16)
        return;
    const BlowfishContext* pCipher = &SimDriver::State().session.cipher;
    DWORD cbSize = LoadLe32(p + 4);
    // The size field is bounded by the bytes really returned: a field of 56 over 40 bytes of
    // output gives 40.
    DWORD cbEnd = cbSize < cb ? cbSize : cb;
    // Blocks start behind the 12-byte header and the last four bytes stay as they are. With cbEnd
    // 32 the limit is 28, so the blocks at 12 and 20 are deciphered. The test for 4 comes first
    // because the unsigned subtraction would wrap below it.
    for (DWORD off = 12; cbEnd >= 4 && off + 8 <= cbEnd - 4; off += 8) {
        uint32_t dwL = LoadLe32(p + off), dwR = LoadLe32(p + off + 4);
        BlowfishDecipher(pCipher, &dwL, &dwR);
        StoreLe32(p + off, dwL);
        StoreLe32(p + off + 4, dwR);
    }
}

}  // namespace

void RecordTo(CAnswerWriter* pOut, bool bPlainCapsules)
{
    g_pOut = pOut;
    g_bPlainCapsules = bPlainCapsules;
}

// The reference shows live storage: the next RegQueryValueExW refills it, even with no stream set,
// so copy the bytes to keep them.
const std::vector<uint8_t>& LastVersionValue()
{
    return g_version;
}

}  // namespace SeedRecorder

using namespace SeedRecorder;

namespace Outside {

HDEVINFO SetupDiGetClassDevsW(const GUID* pClassGuid, PCWSTR pszEnumerator, HWND hwndParent, DWORD dwFlags)
{
    HDEVINFO h = SimDriver::SetupDiGetClassDevsW(pClassGuid, pszEnumerator, hwndParent, dwFlags);
    Outcome(h != INVALID_HANDLE_VALUE);
    return h;
}

// A failed call is recorded too, since an enumeration ends with FALSE and an error code.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, const GUID* pInterfaceClassGuid,
                                 DWORD dwMemberIndex, PSP_DEVICE_INTERFACE_DATA pInterfaceData)
{
    BOOL bOk = SimDriver::SetupDiEnumDeviceInterfaces(hDevInfo, pDevInfoData, pInterfaceClassGuid, dwMemberIndex,
                                                      pInterfaceData);
    Outcome(bOk);
    return bOk;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W pDetail, DWORD cbDetail,
                                      PDWORD pcbRequired, PSP_DEVINFO_DATA pDevInfoData)
{
    // Counted in a local so that the size can be recorded even when the caller passes no
    // pcbRequired.
    DWORD cbRequired = 0;
    BOOL bOk = SimDriver::SetupDiGetDeviceInterfaceDetailW(hDevInfo, pInterfaceData, pDetail, cbDetail, &cbRequired,
                                                           pDevInfoData);
    DWORD dwError = GetLastError();
    if (pcbRequired)
        *pcbRequired = cbRequired;
    // The record has two forms: a size query writes the size and the error, a real read writes the
    // outcome and then the counted path.
    if (g_pOut && !pDetail) {
        g_pOut->Dword(cbRequired);
        g_pOut->Dword(dwError);
    } else if (g_pOut) {
        Outcome(bOk);
        // On failure the path may not have been filled in, so it is not read and a count of 0 is
        // written.
        size_t cch = bOk ? wcslen(pDetail->DevicePath) : 0;
        g_pOut->Word((uint16_t)cch);
        for (size_t i = 0; i < cch; i++)
            g_pOut->Word((uint16_t)pDetail->DevicePath[i]);
    }
    // Writing to the stream may change the last error; the caller has to see the one the simulated
    // driver left.
    SetLastError(dwError);
    return bOk;
}

// This call reports failure with INVALID_HANDLE_VALUE and not with a null key, hence the cast in
// the test.
HKEY SetupDiOpenDevRegKey(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, DWORD dwScope, DWORD dwHwProfile,
                          DWORD dwKeyType, REGSAM samDesired)
{
    HKEY h = SimDriver::SetupDiOpenDevRegKey(hDevInfo, pDevInfoData, dwScope, dwHwProfile, dwKeyType, samDesired);
    Outcome(h != (HKEY)INVALID_HANDLE_VALUE);
    return h;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO hDevInfo)
{
    return SimDriver::SetupDiDestroyDeviceInfoList(hDevInfo);
}

// The simulated driver counts bytes of this build's WCHAR; the stream holds UTF-16.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR pszValueName, LPDWORD pdwReserved, LPDWORD pdwType, LPBYTE pbData,
                         LPDWORD pcbData)
{
    LSTATUS lStatus = SimDriver::RegQueryValueExW(hKey, pszValueName, pdwReserved, pdwType, pbData, pcbData);
    // Cleared before the status is looked at, so a failed or size-only query leaves an empty value
    // and not the previous one.
    g_version.clear();
    if (lStatus == ERROR_SUCCESS && pbData) {
        const WCHAR* pch = (const WCHAR*)pbData;
        // Five characters take 20 bytes here and become 10 bytes of UTF-16LE, which is also the
        // count handed back.
        for (DWORD i = 0; i < *pcbData / sizeof(WCHAR); i++) {
            uint8_t ab[2];
            StoreLe16(ab, (uint16_t)pch[i]);
            g_version.insert(g_version.end(), ab, ab + 2);
        }
        // Back to Windows' count, which the channel's buffer size is given in.
        *pcbData = (DWORD)g_version.size();
    }
    if (g_pOut) {
        g_pOut->Dword((uint32_t)lStatus);
        g_pOut->Word((uint16_t)g_version.size());
        g_pOut->Bytes(g_version.data(), g_version.size());
    }
    return lStatus;
}

LSTATUS RegCloseKey(HKEY hKey)
{
    return SimDriver::RegCloseKey(hKey);
}

HANDLE CreateFileW(LPCWSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES pSecurity,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    HANDLE h = SimDriver::CreateFileW(pszFileName, dwDesiredAccess, dwShareMode, pSecurity, dwCreationDisposition,
                                      dwFlagsAndAttributes, hTemplateFile);
    Outcome(h != INVALID_HANDLE_VALUE);
    return h;
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID pInBuffer, DWORD cbInBuffer, LPVOID pOutBuffer,
                     DWORD cbOutBuffer, LPDWORD pcbReturned, LPOVERLAPPED pOverlapped)
{
    // Cleared first so that the error recorded below belongs to this request and not to an earlier
    // call.
    SetLastError(ERROR_SUCCESS);
    BOOL bOk = SimDriver::DeviceIoControl(hDevice, dwIoControlCode, pInBuffer, cbInBuffer, pOutBuffer, cbOutBuffer,
                                          pcbReturned, pOverlapped);
    DWORD dwError = GetLastError();
    if (g_pOut) {
        // The reported count may exceed the buffer, so only what fits is copied: 64 reported for a
        // buffer of 40 records the number 64 but 40 bytes of data. While recording, pcbReturned
        // must not be null.
        DWORD cbOutput = *pcbReturned < cbOutBuffer ? *pcbReturned : cbOutBuffer;
        // Deciphering works on this copy; the caller's buffer keeps the enciphered reply.
        std::vector<BYTE> output((BYTE*)pOutBuffer, (BYTE*)pOutBuffer + cbOutput);
        if (dwIoControlCode == IOCTL_MISC_CAPSULE && g_bPlainCapsules && !output.empty())
            DecipherCapsule(output.data(), (DWORD)output.size());
        g_pOut->Byte(bOk ? 1 : 0);
        g_pOut->Dword(*pcbReturned);
        g_pOut->Dword(dwError);
        g_pOut->Word((uint16_t)output.size());
        g_pOut->Bytes(output.data(), output.size());
    }
    SetLastError(dwError);
    return bOk;
}

BOOL CloseHandle(HANDLE hObject)
{
    return SimDriver::CloseDeviceHandle(hObject);
}

// Fails without a record, as do the two token calls below, so they take no place in the stream.
BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS)
{
    return FALSE;
}

BOOL OpenProcessToken(HANDLE, DWORD, PHANDLE)
{
    return FALSE;
}

BOOL GetTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD)
{
    return FALSE;
}

}  // namespace Outside
