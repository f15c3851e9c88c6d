// Fuzz target: encapsulated requests inside a session that is set up once (no handshake per
// input) or in clear, with the driver's capsule replies from the input: the call's result, its
// byte count and last-error value and the reply capsule (given in clear and enciphered here as
// the driver would, so that the fuzzer steers the deciphered status, lengths and size field).
// The requests are those the run makes (the battery queries, the flat-pad query) and any
// misc-function packet of any buffer size, with the nth heap allocation refused when asked.
//
// Input: mode:1 (bit 0 in clear; bits 1-2 the request: 0 a packet from the input, 1 the two
// battery queries, 2 the flat-pad query, 3 an encapsulated request of any lengths), failAt:1,
//   packet:  size:2 (at most 512) and that many packet bytes;
//   lengths: request length:2, reply length:2 (each modulo 2049; 0 is no buffer), the request;
// then the answer stream of the capsule exchanges.
#include <stdlib.h>
#include <string.h>

#include "byte_order.h"
#include "channel_harness.h"
#include "fuzz_driver.h"
#include "standin_control.h"

namespace {

// Larger buffers only cost time: every length check of the channel lies below these.
const size_t kMaxPacket = 512;
const DWORD kMaxLength = 2048;

void CheckResult(int nResult, const char* pszWhat)
{
    Require(nResult == 0 || nResult == 2 || nResult == 3 || nResult == 5 || nResult == 8 || nResult == 10, pszWhat);
}

// A misc function's 0 promises that the driver answered: its last exchange succeeded with at
// least a capsule header. A reply is repeated once at most, after a pause (the repetition
// itself may fail before it reaches the driver).
void CheckAnswered(int nResult, long cCapsulesBefore, DWORD cSleepsBefore)
{
    const FuzzDriver::Record& r = FuzzDriver::Requests();
    long cExchanges = r.cCapsules - cCapsulesBefore;
    DWORD cPauses = StandinSleepCount() - cSleepsBefore;
    Require(cExchanges <= 2 && cPauses <= 1, "more than one repetition");
    Require(cExchanges < 2 || cPauses == 1, "a repetition without its pause");
    Require(cPauses == 0 || cExchanges >= 1, "a pause without an exchange");
    if (nResult == 0)
        Require(cExchanges >= 1 && r.bLastCapsuleOk && r.cbLastCapsuleReturned >= 12,
                "success reported for an exchange the driver failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool bClear = data[0] & 1;
    const int nRequest = (data[0] >> 1) & 3;
    const BYTE bFailAt = data[1];
    data += 2;
    size -= 2;

    // The request's own bytes come before the answers.
    BYTE* pPacket = NULL;
    DWORD cbPacket = 0, cbRequest = 0, cbReply = 0;
    if (nRequest == 0) {
        if (size < 2)
            return 0;
        cbPacket = LoadLe16(data);
        if (cbPacket > kMaxPacket || size - 2 < cbPacket)
            return 0;
        pPacket = (BYTE*)malloc(cbPacket ? cbPacket : 1);
        memcpy(pPacket, data + 2, cbPacket);
        data += 2 + cbPacket;
        size -= 2 + cbPacket;
    } else if (nRequest == 3) {
        if (size < 4)
            return 0;
        cbRequest = LoadLe16(data) % (kMaxLength + 1);
        cbReply = LoadLe16(data + 2) % (kMaxLength + 1);
        if (size - 4 < cbRequest)
            return 0;
        pPacket = (BYTE*)malloc(cbRequest ? cbRequest : 1);
        memcpy(pPacket, data + 4, cbRequest);
        data += 4 + cbRequest;
        size -= 4 + cbRequest;
    }

    const long cBlocks = StandinHeapBlocksInUse();
    FuzzDriver::Start(DefaultOpenAnswers().Data().data(), DefaultOpenAnswers().Data().size());
    {
        CMiscCommon channel;
        Require(channel.OpenDriver() == 0, "the canned open");
        if (bClear)
            CMiscCommonProbe::InstallPlain(channel);
        else
            Require(CMiscCommonProbe::InstallSession(channel, FuzzSessionCipher(), 0x5E55A001), "the session");
        FuzzDriver::SetCapsuleCipher(bClear ? NULL : &FuzzSessionCipher());
        FuzzDriver::Continue(data, size);
        StandinHeapFailAt(bFailAt);
        StandinResetSleeps();

        switch (nRequest) {
        case 0: {
            int nResult = channel.CallMiscFunction(pPacket, cbPacket);
            CheckResult(nResult, "CallMiscFunction's result");
            CheckAnswered(nResult, 0, 0);
            break;
        }
        case 1:
            for (WORD wIndex = 0; wIndex < 2; wIndex++) {
                BYTE abQuery[BATTERY_QUERY_SIZE];
                MiscCommon::BuildBatteryQuery(abQuery, wIndex);
                long cCapsules = FuzzDriver::Requests().cCapsules;
                DWORD cSleeps = StandinSleepCount();
                int nResult = channel.CallMiscFunction(abQuery, sizeof(abQuery));
                CheckResult(nResult, "the battery query's result");
                CheckAnswered(nResult, cCapsules, cSleeps);
            }
            break;
        case 2: {
            BYTE bStatus = 0xEE;
            WORD awValues[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
            WORD wLength = 0;
            int nResult =
                channel.GetFlatPadSetting(&bStatus, &awValues[0], &awValues[1], &awValues[2], &awValues[3], &wLength);
            CheckResult(nResult, "GetFlatPadSetting's result");
            CheckAnswered(nResult, 0, 0);
            if (nResult != 0)
                Require(bStatus == 0xEE && wLength == 0 && awValues[0] == 0xEEEE, "values stored on a failure");
            else if (bStatus != 0)
                Require(awValues[0] == 0xEEEE && awValues[3] == 0xEEEE, "values stored for a non-zero status");
            if (nResult == 0 && bStatus != 5)
                Require(wLength == 0, "a length stored without status 5");
            break;
        }
        default: {
            BYTE* pRequest = cbRequest ? pPacket : NULL;
            BYTE* pReply = cbReply ? (BYTE*)malloc(cbReply) : NULL;
            DWORD cbReturned = 0xEEEEEEEE;
            BOOL bOk = channel.EncapsuledDeviceIoControl(pRequest, cbRequest, pReply, cbReply, &cbReturned);
            const FuzzDriver::Record& r = FuzzDriver::Requests();
            Require(cbReturned <= cbReply, "more bytes returned than the reply buffer holds");
            if (bOk)
                Require(r.cCapsules == 1 && r.bLastCapsuleOk && r.cbLastCapsuleReturned >= 12,
                        "success reported for an exchange the driver failed");
            free(pReply);
            break;
        }
        }
        StandinHeapFailAt(0);
        channel.CloseDriver();
        Require(FuzzDriver::Requests().cEndSessions == (bClear ? 0 : 1), "the session's end at the close");
    }
    free(pPacket);
    FuzzDriver::CheckAllReleased(cBlocks);
    return 0;
}
