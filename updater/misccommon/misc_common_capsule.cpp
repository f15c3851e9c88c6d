// CMiscCommon: encapsulated requests (message capsules over IOCTL_MISC_CAPSULE), the
// misc-function packet and the flat-pad query.
#include "misc_common.h"

#include <strsafe.h>

#include "capsule.h"
#include "outside.h"
#include "owners.h"

namespace MiscCommon {

// Returns a heap block that the caller owns. The session field and the tail stay zero from the
// allocation, and so does the payload when pPayload is null, which is how a reply buffer is made.
BYTE* CMiscCommon::_InitializeMessageCapsule(const void* pPayload, DWORD cbPayload)
{
    DWORD cbCapsule = CapsuleSize(cbPayload);
    // CapsuleSize gives 0 for an oversized payload, so that case takes the same path as a failed
    // allocation.
    BYTE* pCapsule = cbCapsule ? (BYTE*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, cbCapsule) : NULL;
    if (!pCapsule) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_InitializeMessageCapsule: HeapAlloc failed.");
        // Set after the error text, so that nothing done while storing the text can replace the
        // code the caller reads.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL;
    }
    StoreLe32(pCapsule + CAPSULE_OFFSET_LENGTH, cbPayload);
    StoreLe32(pCapsule + CAPSULE_OFFSET_SIZE, cbCapsule);
    if (pPayload && cbPayload)
        CopyMemory(pCapsule + CAPSULE_OFFSET_PAYLOAD, pPayload, cbPayload);
    return pCapsule;
}

// cbCapsule is the size of the capsule's buffer: the size field inside may come from the driver
// and never makes us touch more than that.
int CMiscCommon::_Encrypt(BYTE* pCapsule, DWORD cbCapsule)
{
    if (!pCapsule) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Encrypt: capsule is NULL");
        return MISC_INVALID_ARGUMENT;
    }
    if (!_pBlowfish) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Encrypt: BlowFish Context is not initialized.");
        return MISC_NOT_OPEN;
    }
    // Only the blocks from offset 12 change. The size field stays readable, which the block count
    // depends on in both directions.
    int32_t iFailed = CapsuleCipherBlocks(_pBlowfish, pCapsule, cbCapsule, true);
    if (iFailed >= 0) {
        _SetErrorTextNumber(L"MiscCommon::CMiscCommon::_Encrypt: BlowFish Encipher failed. i = %d", iFailed);
        return MISC_FAILED;
    }
    return MISC_SUCCESS;
}

// Works on the reply in place. The block count follows the size field the driver wrote, so a field
// below 16 means that nothing is deciphered and the result is still success.
int CMiscCommon::_Decrypt(BYTE* pCapsule, DWORD cbCapsule)
{
    if (!pCapsule) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Decrypt: capsule is NULL");
        return MISC_INVALID_ARGUMENT;
    }
    if (!_pBlowfish) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Decrypt: BlowFish Context is not initialized.");
        return MISC_NOT_OPEN;
    }
    int32_t iFailed = CapsuleCipherBlocks(_pBlowfish, pCapsule, cbCapsule, false);
    if (iFailed >= 0) {
        _SetErrorTextNumber(L"MiscCommon::CMiscCommon::_Decrypt: BlowFish Decipher failed. i = %d", iFailed);
        return MISC_FAILED;
    }
    return MISC_SUCCESS;
}

// Builds the record, wraps and enciphers it, sends it, then deciphers and unpacks the reply. The
// request is copied into the record before anything is written to pReply, so both pointers may
// name the same buffer, as CallMiscFunction does.
BOOL CMiscCommon::EncapsuledDeviceIoControl(LPVOID pRequest, DWORD cbRequest, LPVOID pReply, DWORD cbReply,
                                            LPDWORD pcbReturned)
{
    if (IsDriverTooOld())
        return FALSE;
    // A pointer and its length must be given together or both be absent; an exchange without
    // request or reply data is allowed.
    if ((!pRequest && cbRequest != 0) || (!pReply && cbReply != 0) || (pRequest && cbRequest == 0) ||
        (pReply && cbReply == 0) || !pcbReturned) {
        _SetErrorText(L"MiscCommon::CMiscCommon::EncapsuledDeviceIoControl: Invalid Argument(s).");
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without a cipher context the call is refused, unless _RunHandshake found a driver without
    // sessions and cleared _bEncrypted.
    if (_bEncrypted && !_pBlowfish) {
        _SetErrorText(L"MiscCommon::CMiscCommon::EncapsuledDeviceIoControl: Session Not Initialized.");
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *pcbReturned = 0;

    // Lengths beyond what any capsule can carry are refused like a failed allocation, before the
    // size arithmetic could wrap.
    CHeapBlock<BYTE> record;
    // The largest request is 0x100000 - 24 = 1048552 bytes, whose record exactly fills the largest
    // payload.
    if (cbRequest <= CAPSULE_MAX_PAYLOAD - RECORD_OVERHEAD)
        record.Allocate(cbRequest + RECORD_OVERHEAD, HEAP_ZERO_MEMORY);
    if (!record.Get()) {
        _SetErrorText(L"MiscCommon::CMiscCommon::EncapsuledDeviceIoControl: HeapAlloc failed.");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const DWORD cbRecord = cbRequest + RECORD_OVERHEAD;
    BuildEncapsuledRecord(record.Get(), _dwSequence, (const uint8_t*)pRequest, cbRequest, cbReply);

    CHeapBlock<BYTE> requestCapsule;
    requestCapsule.Attach(_InitializeMessageCapsule(record.Get(), cbRecord), 0);
    BYTE* pRequestCapsule = requestCapsule.Get();
    if (!pRequestCapsule) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The size is read back from the header just written and equals the allocated size. A 22-byte
    // request gives a 46-byte record, padded to 48, and so a capsule of 64 bytes with six blocks.
    const DWORD cbRequestCapsule = LoadLe32(pRequestCapsule + CAPSULE_OFFSET_SIZE);
    StoreLe32(pRequestCapsule + CAPSULE_OFFSET_SESSION, _dwSessionId);

    if (_bEncrypted && _Encrypt(pRequestCapsule, cbRequestCapsule) != MISC_SUCCESS) {
        SetLastError(ERROR_INTERNAL_ERROR);
        return FALSE;
    }

    CHeapBlock<BYTE> replyCapsule;
    replyCapsule.Attach(_InitializeMessageCapsule(NULL, cbReply), 0);
    BYTE* pReplyCapsule = replyCapsule.Get();
    if (!pReplyCapsule)
        return FALSE;
    const DWORD cbReplyCapsule = LoadLe32(pReplyCapsule + CAPSULE_OFFSET_SIZE);
    // Clears the length and size that _InitializeMessageCapsule stored, once the size has been
    // saved. Otherwise our own fields could be taken for the driver's answer; zeros mean no blocks
    // and no payload.
    ZeroMemory(pReplyCapsule, cbReplyCapsule);

    DWORD cbReturned = 0;
    BOOL bResult = Outside::DeviceIoControl(_hDevice, IOCTL_MISC_CAPSULE, pRequestCapsule, cbRequestCapsule,
                                            pReplyCapsule, cbReplyCapsule, &cbReturned, NULL);
    // Taken at once, because the calls that follow may change the thread's value; it is put back
    // at the end.
    DWORD dwError = GetLastError();
    // The number advances once the driver has answered, even if the call failed but returned
    // bytes. A failure without any bytes keeps it for the next request.
    if (bResult || cbReturned != 0)
        _dwSequence++;

    BOOL bDelivered = TRUE;
    // Twelve bytes are the three header fields, the least that can be interpreted. A call that
    // failed with no data also ends here, and dwError still holds its system error.
    if (cbReturned < CAPSULE_OFFSET_PAYLOAD) {
        _SetErrorTextNumber(L"MiscCommon::CMiscCommon::EncapsuledDeviceIoControl: Invalid structure returned. size = %d",
                            (int)cbReturned);
        bDelivered = FALSE;
    } else if (_bEncrypted && _Decrypt(pReplyCapsule, cbReplyCapsule) != MISC_SUCCESS) {
        dwError = ERROR_INTERNAL_ERROR;
        bDelivered = FALSE;
    } else {
        uint32_t cbDelivered = 0;
        // A reply longer than cbReply is cut: the caller gets the first cbReply bytes, their count
        // and FALSE with ERROR_MORE_DATA.
        if (!CapsuleDeliverReply(pReplyCapsule, cbReplyCapsule, (uint8_t*)pReply, cbReply, &cbDelivered)) {
            dwError = ERROR_MORE_DATA;
            bDelivered = FALSE;
        }
        *pcbReturned = cbDelivered;
    }

    SetLastError(dwError);
    // A failed call that returned a usable capsule still yields FALSE, although the reply and its
    // count have been stored.
    return bDelivered ? bResult : FALSE;
}

int CMiscCommon::CallMiscFunction(BYTE* pPacket, DWORD sizePacket)
{
    if (IsDriverTooOld())
        return MISC_OLD_DRIVER;
    if (_hDevice == NULL || _hDevice == INVALID_HANDLE_VALUE) {
        _SetErrorText(L"MiscCommon::CMiscCommon::CallMiscFunction: _hDevice is NULL");
        return MISC_NOT_OPEN;
    }
    if (!pPacket) {
        _SetErrorText(L"MiscCommon::CMiscCommon::CallMiscFunction: pPacket is NULL");
        return MISC_INVALID_ARGUMENT;
    }
    if (sizePacket == 0) {
        _SetErrorText(L"MiscCommon::CMiscCommon::CallMiscFunction: sizePacket is '0'");
        return MISC_INVALID_ARGUMENT;
    }
    // The reply is written into the caller's buffer up to the reply length: both lengths must
    // lie within the buffer.
    if (sizePacket < MISC_PACKET_HEADER_SIZE || LoadLe16(pPacket + 2) > sizePacket ||
        LoadLe16(pPacket + 4) > sizePacket) {
        _SetErrorText(L"MiscCommon::CMiscCommon::CallMiscFunction: packet lengths exceed sizePacket");
        return MISC_INVALID_ARGUMENT;
    }

    CHeapBlock<BYTE> saved;
    BYTE* pSaved = saved.Allocate(sizePacket, HEAP_ZERO_MEMORY) ? saved.Get() : NULL;
    if (!pSaved) {
        _SetErrorText(L"MiscCommon::CMiscCommon::CallMiscFunction: HeapAlloc failed.");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return MISC_NO_MEMORY;
    }
    // The reply overwrites the request in place, including the function code and both lengths, so
    // a repeat needs this copy.
    CopyMemory(pSaved, pPacket, sizePacket);

    // Runs at most twice. A second status 4 is left in the packet and returned as success, so
    // callers must look at the status byte.
    for (int nAttempt = 0;; nAttempt++) {
        DWORD cbReturned = 0;
        // A length of 0 in either field passes the checks above but is refused here, since the
        // pointer is not null; the result is MISC_FAILED.
        if (!EncapsuledDeviceIoControl(pPacket, LoadLe16(pPacket + 2), pPacket, LoadLe16(pPacket + 4),
                                       &cbReturned)) {
            DWORD dwError = GetLastError();
            // Replaces the more specific text left by the inner call; only the error code is
            // carried through.
            _SetErrorText(L"MiscCommon::CMiscCommon::CallMiscFunction: DeviceIoControl failed.");
            SetLastError(dwError);
            return MISC_FAILED;
        }
        if (nAttempt == 0 && pPacket[0] == MISC_STATUS_REPEAT) {
            // The driver is busy: once more, with the request as it was.
            Sleep(100);
            CopyMemory(pPacket, pSaved, sizePacket);
            continue;
        }
        break;
    }

    _SetErrorText(L"");
    return MISC_SUCCESS;
}

int CMiscCommon::GetFlatPadSetting(BYTE* pbStatus, WORD* pwValue1, WORD* pwValue2, WORD* pwValue3, WORD* pwValue4,
                                   WORD* pwLength)
{
    if (!pbStatus || !pwValue1 || !pwValue2 || !pwValue3 || !pwValue4 || !pwLength || *pwLength != 0)
        return MISC_INVALID_ARGUMENT;

    // 23 bytes for a 22-byte packet.
    CHeapBlock<BYTE> packet;
    if (!packet.Allocate(FLATPAD_QUERY_SIZE + 1, HEAP_ZERO_MEMORY)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // as every allocation of the channel: its caller tells ours from the driver's
        return MISC_NO_MEMORY;
    }
    BYTE* pPacket = packet.Get();
    pPacket[0] = FLATPAD_FUNCTION;
    pPacket[1] = FLATPAD_SUB_FUNCTION;
    StoreLe16(pPacket + 2, FLATPAD_QUERY_SIZE);
    StoreLe16(pPacket + 4, FLATPAD_QUERY_SIZE);
    StoreLe32(pPacket + 8, FLATPAD_SETUP_ITEM);
    StoreLe16(pPacket + 20, 0);

    if (IsDriverTooOld())
        return MISC_OLD_DRIVER;

    int nResult = CallMiscFunction(pPacket, FLATPAD_QUERY_SIZE);
    if (nResult != MISC_SUCCESS)
        return nResult;

    *pbStatus = pPacket[0];
    if (pPacket[0] == MISC_STATUS_SUCCESS) {
        *pwValue1 = LoadLe16(pPacket + 12);
        *pwValue2 = LoadLe16(pPacket + 14);
        *pwValue3 = LoadLe16(pPacket + 16);
        *pwValue4 = LoadLe16(pPacket + 18);
    } else if (pPacket[0] == MISC_STATUS_MORE_DATA) {
        *pwLength = LoadLe16(pPacket + 20);
    }
    return MISC_SUCCESS;
}

}  // namespace MiscCommon
