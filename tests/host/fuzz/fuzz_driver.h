// The driver as the fuzzer plays it: the seam's device functions (outside.h) answer from an
// answer stream (answer_stream.h). It hands out handles of its own and aborts when the channel
// uses one it does not hold (a closed handle, a double close), and it counts what reached it so
// that the targets can check what the channel reported against what the driver answered.
#pragma once

#include <windows.h>

#include "blowfish.h"

namespace FuzzDriver {

struct Record {
    long cOpenSets, cOpenKeys, cOpenDevices;
    long cVersionReads;
    long cSessionRequests;   // IOCTL_MISC_SESSION, the probe included
    long cEndSessions;
    // Every session request with an output buffer succeeded and filled exactly that buffer.
    BOOL bSessionRepliesExact;
    long cCapsules;
    // The last capsule exchange as the driver answered it.
    BOOL bLastCapsuleOk;
    DWORD cbLastCapsuleReturned;
};

// Everything back to nothing, and the stream to read from.
void Start(const BYTE* pData, size_t cbData);
// The stream only, keeping handles and counts (a canned prelude, then the fuzzer's input).
void Continue(const BYTE* pData, size_t cbData);

// With a cipher, a capsule reply in the stream is the plain capsule, enciphered here block by
// block as the driver would under the session key; without, the bytes go out as they stand.
void SetCapsuleCipher(const BlowfishContext* pCipher);

// The live record: its counts follow every later call.
const Record& Requests();

// Aborts unless the driver holds no handle of ours and the heap holds no more blocks than
// cBlocksBefore (StandinHeapBlocksInUse before the exchange).
void CheckAllReleased(long cBlocksBefore);

}  // namespace FuzzDriver
