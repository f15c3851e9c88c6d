/*
 * Simulates the setup, registry and device calls of the channel, taking each outcome from the
 * answer stream. Start resets the record, handles and cipher; Continue changes only the stream, so
 * a channel opened on canned answers can go on with fuzz input. Open handles are numbers kept in
 * one set per kind, and using or closing one that is not in its set aborts through Misuse. The
 * calls also note what happened in g_record, which the targets read through Requests and
 * CheckAllReleased.
 */
#include "fuzz_driver.h"

#include <stdio.h>
#include <stdlib.h>

#include <set>

#include "answer_stream.h"
#include "byte_order.h"
#include "channel_harness.h"
#include "misc_common.h"
#include "outside.h"
#include "standin_control.h"

namespace FuzzDriver {
namespace {

CAnswerReader g_answers;
Record g_record;
std::set<ULONG_PTR> g_sets, g_keys, g_devices;
// Shared by all three kinds and not reset by Start, so a key passed as a set, or a handle kept
// from an earlier input, is not found and counts as misuse.
ULONG_PTR g_nextHandle = 0x7D000000;
const BlowfishContext* g_pCipher = NULL;

void Misuse(const char* pszWhat)
{
    fprintf(stderr, "fuzz driver: %s\n", pszWhat);
    abort();
}

// Must follow each change to the sets, since Requests hands out g_record as it stands.
void SyncCounts()
{
    g_record.cOpenSets = (long)g_sets.size();
    g_record.cOpenKeys = (long)g_keys.size();
    g_record.cOpenDevices = (long)g_devices.size();
}

ULONG_PTR NewHandle(std::set<ULONG_PTR>& handles)
{
    ULONG_PTR h = ++g_nextHandle;
    handles.insert(h);
    SyncCounts();
    return h;
}

void Release(std::set<ULONG_PTR>& handles, const void* h, const char* pszWhat)
{
    // erase returns 0 for an unknown handle, which catches a second close as well as a handle of
    // another kind.
    if (handles.erase((ULONG_PTR)h) != 1)
        Misuse(pszWhat);
    SyncCounts();
}

// ok:1 error:4 — the common answer of a call that succeeds or fails.
BOOL Outcome()
{
    // Only the lowest bit decides, so a byte of 2 means failure. The error is read and set on
    // success too, which keeps the answer at five bytes either way.
    BOOL bOk = g_answers.Byte() & 1;
    SetLastError(g_answers.Dword());
    return bOk;
}

// The driver enciphers the blocks its size field names, as far as the bytes it wrote reach.
void EncipherCapsule(BYTE* p, DWORD cb)
{
    if (cb < 16)
        return;
    DWORD cbSize = LoadLe32(p + 4);
    DWORD cbEnd = cbSize < cb ? cbSize : cb;
    // Blocks start after the 12-byte header and stop before the last four bytes, which stay in
    // clear. With a size field of 32 and 32 bytes written, the blocks at 12 and 20 are enciphered
    // and bytes 28 to 31 are not. A size field of 40 changes nothing here, as cbEnd is held to the
    // bytes written. The test cbEnd >= 4 keeps the unsigned subtraction from wrapping on a tiny
    // size field.
    for (DWORD off = 12; cbEnd >= 4 && off + 8 <= cbEnd - 4; off += 8) {
        uint32_t dwL = LoadLe32(p + off), dwR = LoadLe32(p + off + 4);
        BlowfishEncipher(g_pCipher, &dwL, &dwR);
        StoreLe32(p + off, dwL);
        StoreLe32(p + off + 4, dwR);
    }
}

}  // namespace

void Start(const BYTE* pData, size_t cbData)
{
    // Handles left from the previous input are forgotten here without a complaint, so a leak shows
    // only if CheckAllReleased runs before the next Start.
    g_sets.clear();
    g_keys.clear();
    g_devices.clear();
    ZeroMemory(&g_record, sizeof(g_record));
    SyncCounts();
    // Starts as TRUE and is only ever lowered, by the first session reply that fails or has
    // another length than the output buffer.
    g_record.bSessionRepliesExact = TRUE;
    // Capsule replies pass unchanged until SetCapsuleCipher is called, which therefore has to come
    // after Start.
    g_pCipher = NULL;
    Continue(pData, cbData);
}

// What is left of the former stream is dropped. The reader keeps the pointer and makes no copy, so
// the data must outlive the calls that read it.
void Continue(const BYTE* pData, size_t cbData)
{
    g_answers.Start(pData, cbData);
}

// Keeps the pointer, so the cipher must live as long as capsules are exchanged. NULL leaves the
// replies in clear.
void SetCapsuleCipher(const BlowfishContext* pCipher)
{
    g_pCipher = pCipher;
}

const Record& Requests()
{
    return g_record;
}

// cBlocksBefore has to be counted before the channel is created, and the check belongs after its
// destruction, when its own blocks should be gone.
void CheckAllReleased(long cBlocksBefore)
{
    Require(g_record.cOpenSets == 0, "a device information set is left open");
    Require(g_record.cOpenKeys == 0, "a registry key is left open");
    Require(g_record.cOpenDevices == 0, "the device is left open");
    Require(StandinHeapBlocksInUse() == cBlocksBefore, "heap blocks are left allocated");
}

}  // namespace FuzzDriver

using namespace FuzzDriver;

namespace Outside {

HDEVINFO SetupDiGetClassDevsW(const GUID* pClassGuid, PCWSTR, HWND, DWORD)
{
    if (!pClassGuid)
        Misuse("class devices without a class");
    if (!Outcome())
        return INVALID_HANDLE_VALUE;
    return (HDEVINFO)NewHandle(g_sets);
}

// The index is not looked at; the stream alone decides whether there is another interface.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO hDevInfo, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                 PSP_DEVICE_INTERFACE_DATA pInterfaceData)
{
    if (!g_sets.count((ULONG_PTR)hDevInfo))
        Misuse("enumeration on a set it does not hold");
    if (!pInterfaceData || pInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        Misuse("interface data without its size");
    if (!Outcome())
        return FALSE;
    pInterfaceData->Flags = SPINT_ACTIVE;
    pInterfaceData->Reserved = 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W pDetail, DWORD cbDetail,
                                      PDWORD pcbRequired, PSP_DEVINFO_DATA pDevInfoData)
{
    if (!g_sets.count((ULONG_PTR)hDevInfo) || !pInterfaceData)
        Misuse("interface detail on a set it does not hold");
    // A size query returns FALSE whatever the stream holds, as it does on Windows. The size may be
    // too small for the path that follows, which bFits catches later.
    if (!pDetail) {
        // The size query: whatever size and error the fuzzer says.
        DWORD cbRequired = g_answers.Dword();
        SetLastError(g_answers.Dword());
        if (pcbRequired)
            *pcbRequired = cbRequired;
        return FALSE;
    }
    if (pDetail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        Misuse("detail record without its fixed size");
    BOOL bOk = Outcome();
    DWORD cch = g_answers.Word();
    // The record's sizes are in this build's bytes (a character is sizeof(WCHAR)), as the
    // channel computes them from the size the call reports.
    const DWORD cbFixed = (DWORD)offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    // The test against cbFixed keeps the unsigned subtraction from wrapping. With a fixed part of
    // 4 and two-byte characters, a record of 124 bytes has room for 60, just enough for 59 and the
    // terminator.
    DWORD cchRoom = cbDetail > cbFixed ? (cbDetail - cbFixed) / (DWORD)sizeof(WCHAR) : 0;
    BOOL bFits = cch + 1 <= cchRoom;
    // Reads all characters even when none are stored, so that the next call starts at its own
    // answer.
    for (DWORD i = 0; i < cch; i++) {
        WCHAR ch = g_answers.Word();
        if (bOk && bFits)
            pDetail->DevicePath[i] = ch;
    }
    if (!bOk)
        return FALSE;
    if (!bFits) {
        if (pcbRequired)
            *pcbRequired = cbFixed + (DWORD)sizeof(WCHAR) * (cch + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    pDetail->DevicePath[cch] = L'\0';
    if (pDevInfoData)
        pDevInfoData->Reserved = 1;
    return TRUE;
}

HKEY SetupDiOpenDevRegKey(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, DWORD, DWORD, DWORD, REGSAM)
{
    if (!g_sets.count((ULONG_PTR)hDevInfo) || !pDevInfoData)
        Misuse("registry key of a set it does not hold");
    // Failure is INVALID_HANDLE_VALUE and not NULL, as with the Windows call.
    if (!Outcome())
        return (HKEY)INVALID_HANDLE_VALUE;
    return (HKEY)NewHandle(g_keys);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO hDevInfo)
{
    Release(g_sets, hDevInfo, "destroying a set it does not hold");
    return TRUE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR, LPDWORD, LPDWORD pdwType, LPBYTE pbData, LPDWORD pcbData)
{
    if (!g_keys.count((ULONG_PTR)hKey))
        Misuse("reading a key it does not hold");
    g_record.cVersionReads++;
    LSTATUS lStatus = (LSTATUS)g_answers.Dword();
    DWORD cbValue = g_answers.Word();
    if (pdwType)
        *pdwType = REG_SZ;
    // The value's bytes are UTF-16; here each pair fills one character.
    BOOL bFits = pbData && pcbData && cbValue <= *pcbData;
    WCHAR* pch = (WCHAR*)pbData;
    // An odd count takes a single byte in the last step and leaves the upper half zero: 5 bytes
    // make three characters. The bytes are consumed even if the read fails, and no terminator is
    // added, so the caller can receive unterminated text.
    for (DWORD i = 0; i < cbValue; i += 2) {
        BYTE abPair[2] = {0, 0};
        g_answers.Bytes(abPair, cbValue - i >= 2 ? 2 : 1);
        if (lStatus == ERROR_SUCCESS && bFits)
            pch[i / 2] = (WCHAR)LoadLe16(abPair);
    }
    if (lStatus != ERROR_SUCCESS)
        return lStatus;
    if (!bFits) {
        if (pcbData)
            *pcbData = cbValue;
        // Without a data buffer this is a size query and succeeds; with one that is too small it
        // reports ERROR_MORE_DATA.
        return pbData ? ERROR_MORE_DATA : ERROR_SUCCESS;
    }
    *pcbData = cbValue;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey)
{
    Release(g_keys, hKey, "closing a key it does not hold");
    return ERROR_SUCCESS;
}

HANDLE CreateFileW(LPCWSTR pszFileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    if (!pszFileName)
        Misuse("opening no path");
    (void)wcslen(pszFileName);  // Windows reads the whole path
    if (!Outcome())
        return INVALID_HANDLE_VALUE;
    return (HANDLE)NewHandle(g_devices);
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID pInBuffer, DWORD cbInBuffer, LPVOID pOutBuffer,
                     DWORD cbOutBuffer, LPDWORD pcbReturned, LPOVERLAPPED pOverlapped)
{
    if (!g_devices.count((ULONG_PTR)hDevice))
        Misuse("a request on a device it does not hold");
    if (!pcbReturned || pOverlapped || (!pInBuffer && cbInBuffer) || (!pOutBuffer && cbOutBuffer))
        Misuse("a request with buffers Windows would refuse");
    // Windows reads the whole input buffer and may write the whole output buffer.
    volatile BYTE bTouch = 0;
    for (DWORD i = 0; i < cbInBuffer; i++)
        bTouch ^= ((const BYTE*)pInBuffer)[i];
    (void)bTouch;

    // Outcome does not serve here because the returned count lies between ok and error. The error
    // is held back and set just before the return.
    BOOL bOk = g_answers.Byte() & 1;
    DWORD cbReturned = g_answers.Dword();
    DWORD dwError = g_answers.Dword();
    DWORD cbOutput = g_answers.Word();
    // Stores only what the buffer holds and skips the rest: of 20 output bytes for a 16-byte
    // buffer, 16 are copied and 4 discarded. cbReturned is a separate field and may claim more or
    // less than was copied.
    DWORD cbCopy = cbOutput < cbOutBuffer ? cbOutput : cbOutBuffer;
    if (cbCopy)
        g_answers.Bytes((BYTE*)pOutBuffer, cbCopy);
    for (DWORD i = cbCopy; i < cbOutput; i++)
        g_answers.Byte();

    switch (dwIoControlCode) {
    case IOCTL_MISC_SESSION:
        g_record.cSessionRequests++;
        // A session request without an output buffer has no reply to judge and leaves the flag
        // alone.
        if (cbOutBuffer && (!bOk || cbReturned != cbOutBuffer))
            g_record.bSessionRepliesExact = FALSE;
        break;
    case IOCTL_MISC_END_SESSION:
        g_record.cEndSessions++;
        break;
    case IOCTL_MISC_CAPSULE:
        g_record.cCapsules++;
        // Goes by the bytes actually copied, not by cbReturned, so a false count cannot lead the
        // cipher past the buffer.
        if (g_pCipher && cbCopy)
            EncipherCapsule((BYTE*)pOutBuffer, cbCopy);
        g_record.bLastCapsuleOk = bOk;
        g_record.cbLastCapsuleReturned = cbReturned;
        break;
    default:
        break;
    }
    *pcbReturned = cbReturned;
    SetLastError(dwError);
    return bOk;
}

BOOL CloseHandle(HANDLE hObject)
{
    Release(g_devices, hObject, "closing a device it does not hold");
    return TRUE;
}

// The answer stream has no field for this call or the two token calls below. Reaching one aborts,
// so the return after Misuse is never executed.
BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS)
{
    Misuse("the channel asked for the power status");
    return FALSE;
}

BOOL OpenProcessToken(HANDLE, DWORD, PHANDLE)
{
    Misuse("the channel asked for the token");
    return FALSE;
}

BOOL GetTokenInformation(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD)
{
    Misuse("the channel asked for the token");
    return FALSE;
}

}  // namespace Outside
