// Wire layouts of the driver channel's encapsulated requests, and the byte work on them that
// does not need Windows: the request record, the message capsule, its cipher blocks and the
// delivery of a reply. Portable: also built for the host, where it is unit-tested and fuzzed.
//
// Message capsule (all fields little-endian):
//   0  payload length n      4  capsule size S (16 when n is 0, else n rounded up to 8, + 16)
//   8  session identifier   12  payload, zero-padded to the multiple of 8     S-4  zero
// The (S - 16) / 8 blocks from offset 12 are enciphered one by one; header and tail stay clear.
//
// Encapsulated request record, the payload of every request capsule:
//   0  sequence   4  record length (request length + 24)   8  inner control code
//  12  request length   16  reply length   20  request bytes   20 + request length  zero
#pragma once

#include <stdint.h>

#include "blowfish.h"
#include "byte_order.h"

#define CAPSULE_OFFSET_LENGTH 0
#define CAPSULE_OFFSET_SIZE 4
#define CAPSULE_OFFSET_SESSION 8
#define CAPSULE_OFFSET_PAYLOAD 12
#define CAPSULE_OVERHEAD 16

#define RECORD_OVERHEAD 24
#define RECORD_OFFSET_REQUEST 20

// Inner control code that every encapsulated request carries (function 0xA51).
#define MISC_FUNCTION_CODE 0x222944u

// Larger payloads are refused before any size arithmetic can wrap.
#define CAPSULE_MAX_PAYLOAD 0x00100000u

// Capsule size S for a payload of cbPayload bytes; 0 when cbPayload exceeds CAPSULE_MAX_PAYLOAD.
uint32_t CapsuleSize(uint32_t cbPayload);

// Number of cipher blocks: taken from the size field at offset 4, as the sender wrote it, but
// never more than a buffer of cbCapsule bytes holds. A size field below 16 means no blocks.
uint32_t CapsuleBlockCount(const uint8_t* pCapsule, uint32_t cbCapsule);

// Enciphers (bEncipher) or deciphers the capsule's blocks in place. Returns -1 when every block
// was done, otherwise the zero-based index of the block whose cipher call failed.
int32_t CapsuleCipherBlocks(const BlowfishContext* pCtx, uint8_t* pCapsule, uint32_t cbCapsule, bool bEncipher);

// Fills a zeroed record of cbRequest + RECORD_OVERHEAD bytes.
void BuildEncapsuledRecord(uint8_t* pRecord, uint32_t dwSequence, const uint8_t* pRequest, uint32_t cbRequest,
                           uint32_t cbReply);

// Copies a reply capsule's payload to the caller's reply buffer. The payload length at offset 0
// decides how much: 0 delivers nothing; a length above cbReply delivers cbReply bytes and returns
// false (more data); otherwise that many bytes. Never reads beyond the cbCapsule bytes of the
// capsule nor writes beyond cbReply bytes; bytes the capsule lacks are delivered as zeros.
bool CapsuleDeliverReply(const uint8_t* pCapsule, uint32_t cbCapsule, uint8_t* pReply, uint32_t cbReply,
                         uint32_t* pcbDelivered);
