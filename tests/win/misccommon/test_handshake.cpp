// The session handshake against the simulated driver, which checks every message it receives.
#include <string.h>

#include <gtest/gtest-spi.h>

#include "channel_test.h"
#include "owners.h"

namespace {

using SimDriver::kIoctlCapsule;
using SimDriver::kIoctlEndSession;
using SimDriver::kIoctlSession;

// Runs one successful handshake and checks it from both ends: the simulator's log for what was
// sent, then the object's own state, then one enciphered request that works only if both ends hold
// the same key.
TEST_F(ChannelTest, FullHandshakeAsTheDriverSeesIt)
{
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    SimDriver::ClearRequests();
    ASSERT_EQ(0, m._Initialize());

    // Probe, then the three phases, each accepted by the driver (which checks our proof).
    EXPECT_EQ((std::vector<std::string>{"SESSION probe", "SESSION Ini1", "SESSION Ini2 ok", "SESSION Ini3 ok"}),
              Lines());
    const std::vector<SimDriver::DriverRequest>& r = SimDriver::Requests();
    ASSERT_EQ(4u, r.size());
    for (const SimDriver::DriverRequest& q : r) {
        EXPECT_EQ(kIoctlSession, q.dwCode);
        EXPECT_TRUE(q.bAccepted) << q.strLine;
    }
    EXPECT_TRUE(r[0].input.empty());
    EXPECT_EQ(0u, r[0].cbOutput);

    // Ini1: tag, A below the prime (top word 0), Nc with four zero bytes at the end.
    ASSERT_EQ(160u, r[1].input.size());
    EXPECT_EQ(160u, r[1].cbOutput);
    EXPECT_EQ(0, memcmp("Ini1", r[1].input.data(), 4));
    static const BYTE kZero[4] = {};
    // Layout of the 160 bytes: tag at 0 to 3, A at 4 to 135, Nc at 136 to 159 (4 + 132 + 24). A is
    // stored low word first, so its top word is the one at 132.
    EXPECT_EQ(0, memcmp(kZero, r[1].input.data() + 132, 4));
    EXPECT_EQ(0, memcmp(kZero, r[1].input.data() + 156, 4));

    // Ini2 and Ini3 echo the session identifier.
    DWORD dwId = SimDriver::SessionId();
    // 28 is 4 for the tag, 4 for the identifier and 20 more. The 20 bytes coming back are the
    // driver's proof, which two cases below spoil at index 0 and 19.
    ASSERT_EQ(28u, r[2].input.size());
    EXPECT_EQ(20u, r[2].cbOutput);
    EXPECT_EQ(0, memcmp("Ini2", r[2].input.data(), 4));
    EXPECT_EQ(0, memcmp(&dwId, r[2].input.data() + 4, 4));
    // 24 is tag, identifier and 16 bytes of key material at offset 8. The 8-byte reply is the
    // confirmation that _Initialize deciphers, so a wrong one is reported as a decipher failure.
    ASSERT_EQ(24u, r[3].input.size());
    EXPECT_EQ(8u, r[3].cbOutput);
    EXPECT_EQ(0, memcmp("Ini3", r[3].input.data(), 4));
    EXPECT_EQ(0, memcmp(&dwId, r[3].input.data() + 4, 4));

    EXPECT_TRUE(SimDriver::SessionActive());
    EXPECT_EQ(dwId, CMiscCommonProbe::SessionId(m));
    EXPECT_EQ(0u, CMiscCommonProbe::Sequence(m));
    EXPECT_NE(nullptr, CMiscCommonProbe::Cipher(m));
    EXPECT_TRUE(CMiscCommonProbe::Encrypted(m));

    // Both sides hold the same session key: an enciphered request is understood and answered.
    BYTE abPacket[14];
    MiscCommon::BuildBatteryQuery(abPacket, 0);
    EXPECT_EQ(0, m.CallMiscFunction(abPacket, sizeof(abPacket)));
    EXPECT_EQ(0, abPacket[0]);
    EXPECT_EQ(1u, SimDriver::CapsuleCount());
}

TEST_F(ChannelTest, EachHandshakeUsesFreshValues)
{
    std::vector<BYTE> firstA, firstSessionKey;
    for (int i = 0; i < 2; i++) {
        SimDriver::Reset();
        CMiscCommon m;
        ASSERT_EQ(0, m.OpenDriver());
        ASSERT_EQ(0, m._Initialize());
        std::vector<SimDriver::DriverRequest> r = SimDriver::RequestsWithCode(kIoctlSession);
        ASSERT_EQ(4u, r.size());
        if (i == 0) {
            firstA = r[1].input;
            firstSessionKey = r[3].input;
        } else {
            EXPECT_NE(firstA, r[1].input);
            // Skips the first 8 bytes, tag and identifier: a new identifier would make the whole
            // messages differ even with a repeated key.
            EXPECT_NE(0, memcmp(firstSessionKey.data() + 8, r[3].input.data() + 8, 16));
        }
    }
}

// A probe the driver does not support is no error: _Initialize returns 0 and the object works in
// clear text, with no cipher and nothing to end on close.
TEST_F(ChannelTest, DriverWithoutSessionSupport)
{
    SimDriver::Config().bSession = FALSE;
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    SimDriver::ClearRequests();
    EXPECT_EQ(0, m._Initialize());
    EXPECT_EQ(std::vector<std::string>{"SESSION probe"}, Lines());
    EXPECT_FALSE(CMiscCommonProbe::Encrypted(m));
    EXPECT_EQ(nullptr, CMiscCommonProbe::Cipher(m));
    m.CloseDriver();
    EXPECT_EQ(0u, CountCode(kIoctlEndSession));
}

TEST_F(ChannelTest, StaleLastErrorDoesNotSwitchToClearText)
{
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    // Set after OpenDriver so that opening cannot overwrite it. The probe succeeds in this test,
    // and a successful call need not reset the last error, so _Initialize may judge by this value
    // only after a call that failed.
    SetLastError(ERROR_NOT_SUPPORTED);
    EXPECT_EQ(0, m._Initialize());
    EXPECT_TRUE(CMiscCommonProbe::Encrypted(m));
    EXPECT_NE(nullptr, CMiscCommonProbe::Cipher(m));
}

TEST_F(ChannelTest, SecondInitializeKeepsTheSession)
{
    CMiscCommon m;
    OpenSession(m);
    const BlowfishContext* pCipher = CMiscCommonProbe::Cipher(m);
    EXPECT_EQ(0, m._Initialize());
    EXPECT_EQ(pCipher, CMiscCommonProbe::Cipher(m));
    // Relies on OpenSession leaving the log empty: a request seen here would come from the second
    // _Initialize.
    EXPECT_TRUE(SimDriver::Requests().empty());
}

struct HandshakeFailure {
    const char* pszName;
    void (*pfnSetup)(SimDriver::DriverConfig&);
    int nResult;
    const wchar_t* pszMessage;
    DWORD dwLastError;  // 0: the phase names none
    // True for each row where Ini1 went through, since the driver then holds a session that must
    // be ended.
    bool bEndSession;
};

// Replies are made one byte shorter and one byte longer than the 160, 20 and 8 expected. A long
// reply fails with ERROR_MORE_DATA; a short one has only its byte count to give it away, so no
// last error is checked.
const HandshakeFailure kHandshakeFailures[] = {
    {"Ini1Short", [](SimDriver::DriverConfig& c) { c.cbIni1Reply = 159; }, 2, L"DeviceIoControl failed.", 0, false},
    {"Ini1Long", [](SimDriver::DriverConfig& c) { c.cbIni1Reply = 161; }, 2, L"DeviceIoControl failed.",
     ERROR_MORE_DATA, false},
    {"Ini2Short", [](SimDriver::DriverConfig& c) { c.cbIni2Reply = 19; }, 2, L"DeviceIoControl (phase2) failed.", 0,
     true},
    {"Ini2Long", [](SimDriver::DriverConfig& c) { c.cbIni2Reply = 21; }, 2, L"DeviceIoControl (phase2) failed.",
     ERROR_MORE_DATA, true},
    {"DriverWithAnotherKey", [](SimDriver::DriverConfig& c) { c.bOtherAuthKey = TRUE; }, 2,
     L"DeviceIoControl (phase2) failed.", ERROR_ACCESS_DENIED, true},
    {"ProofFirstByte", [](SimDriver::DriverConfig& c) { c.iBadProofByte = 0; }, 6,
     L"Driver Authentication Failed.", 0, true},
    {"ProofLastByte", [](SimDriver::DriverConfig& c) { c.iBadProofByte = 19; }, 6,
     L"Driver Authentication Failed.", 0, true},
    {"Ini3Short", [](SimDriver::DriverConfig& c) { c.cbIni3Reply = 7; }, 2, L"DeviceIoControl (phase3) failed.", 0,
     true},
    {"Ini3Long", [](SimDriver::DriverConfig& c) { c.cbIni3Reply = 9; }, 2, L"DeviceIoControl (phase3) failed.",
     ERROR_MORE_DATA, true},
    {"WrongConfirmation", [](SimDriver::DriverConfig& c) { c.bBadConfirm = TRUE; }, 2, L"BlowfishDecipher failed.", 0,
     true},
};

// GoogleTest finds this by argument type, so it must share the struct's namespace; otherwise a
// failing case is printed as raw bytes.
void PrintTo(const HandshakeFailure& t, std::ostream* os)
{
    *os << t.pszName;
}

class HandshakeFails : public ChannelTest, public ::testing::WithParamInterface<HandshakeFailure> {};

TEST_P(HandshakeFails, ResultMessageAndEndOfSession)
{
    const HandshakeFailure& f = GetParam();
    f.pfnSetup(SimDriver::Config());
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    SimDriver::ClearRequests();
    SetLastError(0);
    EXPECT_EQ(f.nResult, m._Initialize());
    if (f.dwLastError) {
        EXPECT_EQ(f.dwLastError, GetLastError());
    }
    EXPECT_EQ(std::wstring(L"MiscCommon::CMiscCommon::_Initialize: ") + f.pszMessage, Text(m));

    // No session on our side.
    EXPECT_EQ(nullptr, CMiscCommonProbe::Cipher(m));
    EXPECT_EQ(0u, CMiscCommonProbe::SessionId(m));
    EXPECT_EQ(0u, CMiscCommonProbe::Sequence(m));
    // Still marked as encrypted although the handshake failed: clear text is reserved for a driver
    // whose probe says it has no sessions. CallMiscFunction below must therefore refuse instead of
    // sending the packet in the clear.
    EXPECT_TRUE(CMiscCommonProbe::Encrypted(m));

    // Once the driver has assigned an identifier, exactly one end-session request carries it.
    std::vector<SimDriver::DriverRequest> ends = SimDriver::RequestsWithCode(kIoctlEndSession);
    if (f.bEndSession) {
        ASSERT_EQ(1u, ends.size());
        DWORD dwId = SimDriver::SessionId();
        ASSERT_EQ(4u, ends[0].input.size());
        EXPECT_EQ(0, memcmp(&dwId, ends[0].input.data(), 4));
        EXPECT_TRUE(ends[0].bAccepted);
        EXPECT_EQ(SimDriver::kIoctlEndSession, SimDriver::Requests().back().dwCode);
    } else {
        EXPECT_TRUE(ends.empty());
    }
    EXPECT_EQ(0u, CountCode(kIoctlCapsule));

    // Without a session nothing is sent in a capsule, and closing sends no end-session request.
    BYTE abPacket[14];
    MiscCommon::BuildBatteryQuery(abPacket, 0);
    EXPECT_EQ(2, m.CallMiscFunction(abPacket, sizeof(abPacket)));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    m.CloseDriver();
    // The count covers the whole test, so CloseDriver must not repeat the request _Initialize
    // already sent: the total stays 1, or 0 if the failure came at Ini1.
    EXPECT_EQ(f.bEndSession ? 1u : 0u, CountCode(kIoctlEndSession));
    EXPECT_EQ(0u, CountCode(kIoctlCapsule));
}

INSTANTIATE_TEST_SUITE_P(Channel, HandshakeFails, ::testing::ValuesIn(kHandshakeFailures),
                         [](const ::testing::TestParamInfo<HandshakeFailure>& i) {
                             // Becomes part of the test's name, so pszName must be unique in the
                             // table and hold only letters, digits and underscores.
                             return std::string(i.param.pszName);
                         });

TEST_F(ChannelTest, PublicValueWithTopBitSetFailsCleanly)
{
    SimDriver::Config().bTopBitB = TRUE;
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    // The arithmetic refuses a value that it would read as negative: no shared secret, and the
    // session the driver opened is ended.
    EXPECT_EQ(6, m._Initialize());
    EXPECT_EQ(L"MiscCommon::CMiscCommon::_Initialize: Key Encryption Key calculation failed.", Text(m));
    EXPECT_EQ(nullptr, CMiscCommonProbe::Cipher(m));
    EXPECT_EQ(1u, CountCode(kIoctlEndSession));
    // A null block pointer checks the entire process heap, so damage done by the refused
    // calculation or its cleanup can show up here.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

// The tests' key heap itself: a key block given back with a byte left fails the test, and so
// does one that goes back to the heap by hand instead of through its wiping owner.
TEST_F(ChannelTest, KeyHeapOfTheTestsFailsOnAnUnwipedOrUnreturnedBlock)
{
    BYTE* p = (BYTE*)MiscCommon::KeyBlockAlloc(sizeof(BlowfishContext), HEAP_ZERO_MEMORY);
    ASSERT_TRUE(p != NULL);
    p[sizeof(BlowfishContext) - 1] = 0x5A;
    EXPECT_NONFATAL_FAILURE(MiscCommon::KeyBlockFree(p, sizeof(BlowfishContext)), "reached the heap unwiped");

    MiscCommon::CCipherContext cipher;
    ASSERT_TRUE(cipher.Allocate(sizeof(BlowfishContext), HEAP_ZERO_MEMORY));
    HeapFree(GetProcessHeap(), 0, cipher.Detach());
    EXPECT_NONFATAL_FAILURE(ExpectEveryKeyBlockReturned(), "did not go back through a wiping owner");
}

TEST_F(ChannelTest, HandshakeOnAClosedDeviceFails)
{
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    // Opening first gives the object its version; without it _Initialize would stop at the version
    // gate with 10 and not reach the closed handle.
    m.CloseDriver();
    EXPECT_EQ(2, m._Initialize());
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(nullptr, CMiscCommonProbe::Cipher(m));
    EXPECT_TRUE(SimDriver::Requests().empty());
}

}  // namespace
