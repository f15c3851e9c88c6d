// Byte work on request records and message capsules; see capsule.h for the layouts.
#include "capsule.h"

#include <string.h>

// Sizes, fills, enciphers and unpacks the byte buffers exchanged with the driver, without
// allocating any memory. On the way out a request is wrapped in a record, the record becomes a
// capsule's payload, and the capsule's blocks are enciphered in place. On the way back the same
// block loop deciphers the reply before its payload is copied out; in the other order the caller
// would receive enciphered bytes. The functions share no state: each works on the caller's buffer
// and the length given with it.
uint32_t CapsuleSize(uint32_t cbPayload)
{
    if (cbPayload > CAPSULE_MAX_PAYLOAD)
        return 0;
    if (cbPayload == 0)
        return CAPSULE_OVERHEAD;
    // A payload of 25 bytes is padded to 32 and gives a capsule of 48: 12 bytes of header, 32 of
    // blocks, 4 of tail.
    return ((cbPayload + 7) & ~7u) + CAPSULE_OVERHEAD;
}

uint32_t CapsuleBlockCount(const uint8_t* pCapsule, uint32_t cbCapsule)
{
    if (!pCapsule || cbCapsule < CAPSULE_OVERHEAD)
        return 0;
    uint32_t cbSize = LoadLe32(pCapsule + CAPSULE_OFFSET_SIZE);
    // The comparison comes first because the unsigned subtraction would wrap for a size field
    // below 16.
    uint32_t cBlocks = cbSize < CAPSULE_OVERHEAD ? 0 : (cbSize - CAPSULE_OVERHEAD) / 8;
    // The size field comes from the other side: the buffer we allocated is the limit.
    uint32_t cMax = (cbCapsule - CAPSULE_OVERHEAD) / 8;
    return cBlocks < cMax ? cBlocks : cMax;
}

int32_t CapsuleCipherBlocks(const BlowfishContext* pCtx, uint8_t* pCapsule, uint32_t cbCapsule, bool bEncipher)
{
    uint32_t cBlocks = CapsuleBlockCount(pCapsule, cbCapsule);
    for (uint32_t i = 0; i < cBlocks; i++) {
        uint8_t* pBlock = pCapsule + CAPSULE_OFFSET_PAYLOAD + 8 * i;
        uint32_t dwL = LoadLe32(pBlock);
        uint32_t dwR = LoadLe32(pBlock + 4);
        bool bOk = bEncipher ? BlowfishEncipher(pCtx, &dwL, &dwR) : BlowfishDecipher(pCtx, &dwL, &dwR);
        // Blocks before i are already changed in place while block i and later ones are not, so
        // after a failure the buffer is a mixture and must not be used.
        if (!bOk)
            return (int32_t)i;
        StoreLe32(pBlock, dwL);
        StoreLe32(pBlock + 4, dwR);
    }
    return -1;
}

void BuildEncapsuledRecord(uint8_t* pRecord, uint32_t dwSequence, const uint8_t* pRequest, uint32_t cbRequest,
                           uint32_t cbReply)
{
    StoreLe32(pRecord + 0, dwSequence);
    // The 24 bytes are the 20 before the request and the zero word after it: a 10-byte request
    // gives length 34, with that word at offset 30.
    StoreLe32(pRecord + 4, cbRequest + RECORD_OVERHEAD);
    StoreLe32(pRecord + 8, MISC_FUNCTION_CODE);
    StoreLe32(pRecord + 12, cbRequest);
    StoreLe32(pRecord + 16, cbReply);
    if (pRequest && cbRequest)
        memcpy(pRecord + RECORD_OFFSET_REQUEST, pRequest, cbRequest);
    StoreLe32(pRecord + RECORD_OFFSET_REQUEST + cbRequest, 0);
}

bool CapsuleDeliverReply(const uint8_t* pCapsule, uint32_t cbCapsule, uint8_t* pReply, uint32_t cbReply,
                         uint32_t* pcbDelivered)
{
    *pcbDelivered = 0;
    if (cbCapsule < CAPSULE_OFFSET_PAYLOAD + 4)
        return true;
    uint32_t cbPayload = LoadLe32(pCapsule + CAPSULE_OFFSET_LENGTH);
    if (cbPayload == 0)
        return true;
    bool bAll = cbPayload <= cbReply;
    uint32_t cbCopy = bAll ? cbPayload : cbReply;
    // Counts everything after the header, including the four tail bytes. EncapsuledDeviceIoControl
    // sizes its capsule from cbReply, so there the capsule is long enough and the zero fill below
    // is not needed.
    uint32_t cbAvailable = cbCapsule - CAPSULE_OFFSET_PAYLOAD;
    uint32_t cbFromCapsule = cbCopy < cbAvailable ? cbCopy : cbAvailable;
    if (cbFromCapsule)
        memcpy(pReply, pCapsule + CAPSULE_OFFSET_PAYLOAD, cbFromCapsule);
    if (cbCopy > cbFromCapsule)
        memset(pReply + cbFromCapsule, 0, cbCopy - cbFromCapsule);
    *pcbDelivered = cbCopy;
    return bAll;
}
