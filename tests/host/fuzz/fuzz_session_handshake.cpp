// Fuzz target: the session handshake with every driver answer from the input: the probe's
// last-error value, the Ini1 reply (session identifier, the driver's public value B, its nonce),
// the Ini2 proof and the Ini3 confirmation, each with the call's result and byte count. A
// session that comes up carries one battery query; the object is then closed. The random seed
// is fixed, so a handshake recorded from the simulated driver replays; the modular powers are
// remembered (remembered_work.cpp) so that an input pays for B^x only with a new B.
//
// Input: failAt:1 (0 = no refused allocation), then the answer stream.
#include "channel_harness.h"
#include "fuzz_driver.h"
#include "standin_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static bool s_bSeeded = false;
    if (!s_bSeeded) {
        UseFixedRandomSeed();
        s_bSeeded = true;
    }
    const long cBlocks = StandinHeapBlocksInUse();
    FuzzDriver::Start(DefaultOpenAnswers().Data().data(), DefaultOpenAnswers().Data().size());
    {
        CMiscCommon channel;
        Require(channel.OpenDriver() == 0, "the canned open");
        FuzzDriver::Continue(data + 1, size - 1);
        StandinHeapFailAt(data[0]);
        const FuzzDriver::Record& r = FuzzDriver::Requests();

        int nResult = channel._Initialize();
        Require(nResult == 0 || nResult == 2 || nResult == 5 || nResult == 6, "_Initialize's result");
        const bool bSession = CMiscCommonProbe::Cipher(channel) != NULL;
        const bool bClear = !CMiscCommonProbe::Encrypted(channel);
        if (nResult == 0) {
            Require(bSession != bClear, "a success is a session or clear text");
            Require(r.cSessionRequests == (bSession ? 4 : 1), "a success after all three phases");
            Require(r.bSessionRepliesExact, "a session on a reply that failed or had another length");
            Require(r.cEndSessions == 0, "a session ended and still reported");
        } else {
            Require(!bSession && !bClear, "a failure leaves neither a session nor clear text");
            Require(r.cEndSessions <= 1, "a failed session ended more than once");
        }

        // A second call keeps what the first left.
        const long cRequests = r.cSessionRequests;
        if (nResult == 0) {
            if (bSession)
                Require(channel._Initialize() == 0 && r.cSessionRequests == cRequests, "a second _Initialize");
            BYTE abQuery[BATTERY_QUERY_SIZE];
            MiscCommon::BuildBatteryQuery(abQuery, 0);
            int nQuery = channel.CallMiscFunction(abQuery, sizeof(abQuery));
            Require(nQuery == 0 || nQuery == 2 || nQuery == 5, "a query in the new session");
        }
        StandinHeapFailAt(0);
        const long cEnds = r.cEndSessions;
        const bool bSessionAtClose = CMiscCommonProbe::Cipher(channel) != NULL;
        channel.CloseDriver();
        Require(r.cEndSessions - cEnds == (bSessionAtClose ? 1 : 0),
                "the close ends exactly the session that is up");
    }
    FuzzDriver::CheckAllReleased(cBlocks);
    return 0;
}
