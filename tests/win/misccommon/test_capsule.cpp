// Message capsules, the misc-function packet and its repeat, the battery and flat-pad queries.
#include <string.h>

#include "byte_order.h"
#include "channel_test.h"

namespace {

using SimDriver::kIoctlCapsule;

// ---- Capsule layout --------------------------------------------------------------------------

TEST_F(ChannelTest, CapsuleSizes)
{
    struct {
        DWORD cbPayload;
        DWORD cbCapsule;
    } const kSizes[] = {{0, 16}, {1, 24}, {8, 24}, {9, 32}, {14, 32}, {22, 40}, {24, 40}, {34, 56}, {46, 64}};
    CMiscCommon m;
    BYTE abPayload[64];
    for (int i = 0; i < 64; i++)
        abPayload[i] = (BYTE)(0x40 + i);
    for (const auto& s : kSizes) {
        BYTE* p = CMiscCommonProbe::InitializeMessageCapsule(m, abPayload, s.cbPayload);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(s.cbPayload, LoadLe32(p));
        EXPECT_EQ(s.cbCapsule, LoadLe32(p + 4)) << s.cbPayload;
        EXPECT_EQ(0u, LoadLe32(p + 8));
        EXPECT_EQ(0, memcmp(abPayload, p + 12, s.cbPayload));
        for (DWORD j = 12 + s.cbPayload; j < s.cbCapsule; j++)
            EXPECT_EQ(0, p[j]) << j;
        EXPECT_LE(s.cbCapsule, HeapSize(GetProcessHeap(), 0, p));
        HeapFree(GetProcessHeap(), 0, p);
    }
    // Without a payload pointer the capsule is zeroed apart from its header.
    BYTE* p = CMiscCommonProbe::InitializeMessageCapsule(m, nullptr, 14);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(14u, LoadLe32(p));
    EXPECT_EQ(32u, LoadLe32(p + 4));
    for (int j = 8; j < 32; j++)
        EXPECT_EQ(0, p[j]);
    HeapFree(GetProcessHeap(), 0, p);
}

TEST_F(ChannelTest, EncryptAndDecryptNeedACapsuleAndACipher)
{
    CMiscCommon m;
    EXPECT_EQ(3, CMiscCommonProbe::Encrypt(m, nullptr, 0));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::_Encrypt: capsule is NULL", Text(m));
    EXPECT_EQ(3, CMiscCommonProbe::Decrypt(m, nullptr, 0));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::_Decrypt: capsule is NULL", Text(m));
    BYTE ab[24] = {8, 0, 0, 0, 24};
    EXPECT_EQ(8, CMiscCommonProbe::Encrypt(m, ab, sizeof(ab)));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::_Encrypt: BlowFish Context is not initialized.", Text(m));
    EXPECT_EQ(8, CMiscCommonProbe::Decrypt(m, ab, sizeof(ab)));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::_Decrypt: BlowFish Context is not initialized.", Text(m));
}

TEST_F(ChannelTest, EncryptDecryptRoundTripKeepsHeaderAndTailClear)
{
    CMiscCommon m;
    OpenSession(m);
    BYTE abPayload[34];
    for (int i = 0; i < 34; i++)
        abPayload[i] = (BYTE)i;
    BYTE* p = CMiscCommonProbe::InitializeMessageCapsule(m, abPayload, sizeof(abPayload));
    ASSERT_NE(nullptr, p);
    std::vector<BYTE> clear(p, p + 56);
    ASSERT_EQ(0, CMiscCommonProbe::Encrypt(m, p, 56));
    EXPECT_EQ(0, memcmp(clear.data(), p, 12));
    EXPECT_EQ(0, memcmp(clear.data() + 52, p + 52, 4));
    for (int iBlock = 0; iBlock < 5; iBlock++)
        EXPECT_NE(0, memcmp(clear.data() + 12 + 8 * iBlock, p + 12 + 8 * iBlock, 8)) << iBlock;
    ASSERT_EQ(0, CMiscCommonProbe::Decrypt(m, p, 56));
    EXPECT_EQ(0, memcmp(clear.data(), p, 56));
    HeapFree(GetProcessHeap(), 0, p);
}

// A size field from the other side never makes the cipher run past the buffer.
TEST_F(ChannelTest, DecryptIsBoundedByTheBuffer)
{
    CMiscCommon m;
    OpenSession(m);
    struct {
        DWORD dwSizeField;
        int cBlocksChanged;
    } const kCases[] = {{0xFFFFFFF0u, 2}, {48, 2}, {24, 1}, {16, 0}, {8, 0}, {0, 0}};
    for (const auto& c : kCases) {
        // A 32-byte capsule inside a 48-byte guard area.
        BYTE ab[48];
        memset(ab, 0x77, sizeof(ab));
        memset(ab, 0, 32);
        ab[0] = 14;
        memcpy(ab + 4, &c.dwSizeField, 4);
        ASSERT_EQ(0, CMiscCommonProbe::Decrypt(m, ab, 32));
        int cChanged = 0;
        for (int iBlock = 0; iBlock < 2; iBlock++) {
            static const BYTE kZero[8] = {};
            if (memcmp(ab + 12 + 8 * iBlock, kZero, 8) != 0)
                cChanged++;
        }
        EXPECT_EQ(c.cBlocksChanged, cChanged) << c.dwSizeField;
        for (int j = 32; j < 48; j++)
            EXPECT_EQ(0x77, ab[j]);
        EXPECT_EQ(0u, LoadLe32(ab + 28));
    }
}

// ---- What reaches the driver -----------------------------------------------------------------

struct WireCase {
    const char* pszName;
    bool bFlatPad;
    DWORD cbRequest;
    DWORD cbReply;
    DWORD cbRecord;
    DWORD cbCapsule;
    DWORD cbReplyCapsule;
};

const WireCase kWireCases[] = {
    {"Battery", false, 10, 14, 34, 56, 32},
    {"FlatPad", true, 22, 22, 46, 64, 40},
};

void PrintTo(const WireCase& t, std::ostream* os)
{
    *os << t.pszName;
}

class CapsuleOnTheWire : public ChannelTest, public ::testing::WithParamInterface<std::tuple<WireCase, bool>> {};

TEST_P(CapsuleOnTheWire, RecordCapsuleAndSizes)
{
    const WireCase& w = std::get<0>(GetParam());
    const bool bSession = std::get<1>(GetParam());
    SimDriver::Config().bSession = bSession;
    CMiscCommon m;
    OpenSession(m);
    EXPECT_EQ(!!bSession, !!CMiscCommonProbe::Encrypted(m));

    BYTE abPacket[23] = {};
    int nResult;
    if (w.bFlatPad) {
        BYTE bStatus = 0xEE;
        WORD aw[4] = {}, wLength = 0;
        nResult = m.GetFlatPadSetting(&bStatus, &aw[0], &aw[1], &aw[2], &aw[3], &wLength);
        EXPECT_EQ(0, bStatus);
        const BYTE kFlatPad[22] = {0x11, 0x01, 22, 0, 22, 0, 0, 0, 0x02, 0x80};
        memcpy(abPacket, kFlatPad, sizeof(kFlatPad));
    } else {
        MiscCommon::BuildBatteryQuery(abPacket, 1);
        BYTE abSent[14];
        memcpy(abSent, abPacket, 14);
        nResult = m.CallMiscFunction(abSent, 14);
    }
    EXPECT_EQ(0, nResult);

    std::vector<SimDriver::DriverRequest> r = SimDriver::RequestsWithCode(kIoctlCapsule);
    ASSERT_EQ(1u, r.size());
    const SimDriver::DriverRequest& q = r[0];
    EXPECT_TRUE(q.bAccepted) << q.strLine;
    ASSERT_EQ(w.cbCapsule, q.input.size());
    EXPECT_EQ(w.cbReplyCapsule, q.cbOutput);
    EXPECT_EQ(w.cbRecord, LoadLe32(q.input.data()));
    EXPECT_EQ(w.cbCapsule, LoadLe32(q.input.data() + 4));
    EXPECT_EQ(bSession ? SimDriver::SessionId() : 0u, LoadLe32(q.input.data() + 8));
    EXPECT_EQ(0u, LoadLe32(q.input.data() + w.cbCapsule - 4));

    // The record as the driver deciphered it.
    ASSERT_EQ(w.cbRecord, q.payload.size());
    const BYTE* pRecord = q.payload.data();
    EXPECT_EQ(0u, LoadLe32(pRecord));
    EXPECT_EQ(w.cbRecord, LoadLe32(pRecord + 4));
    EXPECT_EQ(0x222944u, LoadLe32(pRecord + 8));
    EXPECT_EQ(w.cbRequest, LoadLe32(pRecord + 12));
    EXPECT_EQ(w.cbReply, LoadLe32(pRecord + 16));
    EXPECT_EQ(0, memcmp(abPacket, pRecord + 20, w.cbRequest));
    EXPECT_EQ(0u, LoadLe32(pRecord + 20 + w.cbRequest));

    // In a session the payload travels enciphered; without one, in clear.
    bool bClear = memcmp(q.input.data() + 12, q.payload.data(), w.cbRecord) == 0;
    EXPECT_EQ(!bSession, bClear);
    EXPECT_EQ(1u, CMiscCommonProbe::Sequence(m));
}

INSTANTIATE_TEST_SUITE_P(Channel, CapsuleOnTheWire, ::testing::Combine(::testing::ValuesIn(kWireCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<WireCase, bool>>& i) {
                             return std::string(std::get<0>(i.param).pszName) +
                                    (std::get<1>(i.param) ? "Session" : "Plain");
                         });

TEST_F(ChannelTest, EmptyRequestAndReply)
{
    CMiscCommon m;
    OpenSession(m);
    DWORD cb = 99;
    EXPECT_TRUE(m.EncapsuledDeviceIoControl(nullptr, 0, nullptr, 0, &cb));
    EXPECT_EQ(0u, cb);
    std::vector<SimDriver::DriverRequest> r = SimDriver::RequestsWithCode(kIoctlCapsule);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(40u, r[0].input.size());
    EXPECT_EQ(24u, r[0].payload.size());
    EXPECT_EQ(16u, r[0].cbOutput);
}

TEST_F(ChannelTest, EncapsuledArgumentsAreChecked)
{
    CMiscCommon m;
    OpenSession(m);
    BYTE abIn[8] = {}, abOut[8] = {};
    DWORD cb = 0;
    struct {
        LPVOID pIn;
        DWORD cbIn;
        LPVOID pOut;
        DWORD cbOut;
        LPDWORD pcb;
    } const kCases[] = {
        {nullptr, 8, abOut, 8, &cb}, {abIn, 8, nullptr, 8, &cb}, {abIn, 0, abOut, 8, &cb},
        {abIn, 8, abOut, 0, &cb},    {abIn, 8, abOut, 8, nullptr},
    };
    for (const auto& c : kCases) {
        SetLastError(0);
        EXPECT_FALSE(m.EncapsuledDeviceIoControl(c.pIn, c.cbIn, c.pOut, c.cbOut, c.pcb));
        EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
        EXPECT_EQ(L"MiscCommon::CMiscCommon::EncapsuledDeviceIoControl: Invalid Argument(s).", Text(m));
    }
    EXPECT_EQ(0u, CountCode(kIoctlCapsule));
    EXPECT_EQ(0u, CMiscCommonProbe::Sequence(m));
}

TEST_F(ChannelTest, NoSessionMeansAccessDeniedWithoutContact)
{
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());  // open, but no handshake
    BYTE abPacket[14];
    MiscCommon::BuildBatteryQuery(abPacket, 0);
    DWORD cb = 5;
    EXPECT_FALSE(m.EncapsuledDeviceIoControl(abPacket, 10, abPacket, 14, &cb));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(L"MiscCommon::CMiscCommon::EncapsuledDeviceIoControl: Session Not Initialized.", Text(m));
    EXPECT_EQ(2, m.CallMiscFunction(abPacket, 14));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(L"MiscCommon::CMiscCommon::CallMiscFunction: DeviceIoControl failed.", Text(m));
    EXPECT_EQ(0u, CountCode(kIoctlCapsule));
}

// ---- Replies ---------------------------------------------------------------------------------

TEST_F(ChannelTest, ElevenByteReply)
{
    CMiscCommon m;
    OpenSession(m);
    SimDriver::Config().cbCapsuleReply = 11;
    BYTE abPacket[14];
    MiscCommon::BuildBatteryQuery(abPacket, 0);
    BYTE abReply[14];
    memset(abReply, 0xCC, sizeof(abReply));
    DWORD cb = 7;
    EXPECT_FALSE(m.EncapsuledDeviceIoControl(abPacket, 10, abReply, 14, &cb));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::EncapsuledDeviceIoControl: Invalid structure returned. size = 11", Text(m));
    EXPECT_EQ(0u, cb);
    EXPECT_EQ(0xCC, abReply[0]);
    EXPECT_EQ(1u, CMiscCommonProbe::Sequence(m));  // it reached the driver
    EXPECT_EQ(2, m.CallMiscFunction(abPacket, 14));
    EXPECT_EQ(2u, CMiscCommonProbe::Sequence(m));
}

TEST_F(ChannelTest, RefusedExchangeDoesNotCountButAnsweredOnesDo)
{
    CMiscCommon m;
    OpenSession(m);
    BYTE abPacket[14];
    for (WORD i = 0; i < 3; i++) {
        MiscCommon::BuildBatteryQuery(abPacket, 0);
        EXPECT_EQ(0, m.CallMiscFunction(abPacket, 14));
    }
    EXPECT_EQ(3u, CMiscCommonProbe::Sequence(m));
    std::vector<SimDriver::DriverRequest> r = SimDriver::RequestsWithCode(kIoctlCapsule);
    ASSERT_EQ(3u, r.size());
    for (DWORD i = 0; i < 3; i++)
        EXPECT_EQ(i, LoadLe32(r[i].payload.data()));

    // The driver forgets the session: it refuses without returning a byte.
    DWORD dwId = CMiscCommonProbe::SessionId(m), cb = 0;
    ASSERT_TRUE(SimDriver::DeviceIoControl(CMiscCommonProbe::Device(m), SimDriver::kIoctlEndSession, &dwId, 4,
                                           nullptr, 0, &cb, nullptr));
    MiscCommon::BuildBatteryQuery(abPacket, 0);
    EXPECT_EQ(2, m.CallMiscFunction(abPacket, 14));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(3u, CMiscCommonProbe::Sequence(m));
}

TEST_F(ChannelTest, ReplyLongerThanTheReplyBuffer)
{
    CMiscCommon m;
    OpenSession(m);
    SimDriver::Config().nReplyLength = 30;
    SimDriver::Config().bFlatPadStatus = 0;
    BYTE abPacket[23] = {0x11, 0x01, 22, 0, 22, 0, 0, 0, 0x02, 0x80};
    BYTE abReply[23];
    memset(abReply, 0xCC, sizeof(abReply));
    DWORD cb = 0;
    SetLastError(0);
    EXPECT_FALSE(m.EncapsuledDeviceIoControl(abPacket, 22, abReply, 22, &cb));
    EXPECT_EQ((DWORD)ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(22u, cb);
    EXPECT_EQ(0, abReply[0]);        // status from the driver
    EXPECT_EQ(3, abReply[12]);       // first flat-pad value
    EXPECT_EQ(0xCC, abReply[22]);    // nothing beyond the reply length
    // The device call itself failed (its buffer was too small), but bytes came back: it counts.
    EXPECT_EQ(1u, CMiscCommonProbe::Sequence(m));

    EXPECT_EQ(2, m.CallMiscFunction(abPacket, 22));
    EXPECT_EQ((DWORD)ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(L"MiscCommon::CMiscCommon::CallMiscFunction: DeviceIoControl failed.", Text(m));

    BYTE bStatus = 0xEE;
    WORD aw[4] = {9, 9, 9, 9}, wLength = 0;
    EXPECT_EQ(2, m.GetFlatPadSetting(&bStatus, &aw[0], &aw[1], &aw[2], &aw[3], &wLength));
    EXPECT_EQ((DWORD)ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(0xEE, bStatus);
    EXPECT_EQ(9, aw[0]);
}

TEST_F(ChannelTest, ReplySizeFieldBeyondItsBuffer)
{
    CMiscCommon m;
    OpenSession(m);
    SimDriver::Config().nReplySize = 0xFFFFFFF0;
    SimDriver::Config().abBatteryStatus[1] = 0x17;
    BYTE abPacket[14];
    MiscCommon::BuildBatteryQuery(abPacket, 1);
    EXPECT_EQ(0, m.CallMiscFunction(abPacket, 14));
    EXPECT_EQ(0x17, abPacket[0]);  // the real blocks were all deciphered, nothing more
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

TEST_F(ChannelTest, StatusFourIsRepeatedOnceWithTheSavedRequest)
{
    for (int cRepeat = 1; cRepeat <= 3; cRepeat++) {
        SimDriver::Reset();
        CMiscCommon m;
        OpenSession(m);
        SimDriver::Config().cRepeat = cRepeat;
        BYTE abPacket[14];
        MiscCommon::BuildBatteryQuery(abPacket, 1);
        LARGE_INTEGER liFreq, liStart, liEnd;
        QueryPerformanceFrequency(&liFreq);
        QueryPerformanceCounter(&liStart);
        EXPECT_EQ(0, m.CallMiscFunction(abPacket, 14));
        QueryPerformanceCounter(&liEnd);
        LONGLONG llElapsedMs = (liEnd.QuadPart - liStart.QuadPart) * 1000 / liFreq.QuadPart;
        // It paused before the repeat. Wine's tick count lags behind under load (a busy machine
        // read 49 ms across the 100 ms pause); the performance counter follows the real clock.
        // Only the pause's presence counts, not its exact length.
        EXPECT_GE(llElapsedMs, 50) << cRepeat;
        EXPECT_EQ(cRepeat == 1 ? 0 : 4, abPacket[0]) << cRepeat;  // a second 4 is final
        EXPECT_EQ(L"", Text(m));

        std::vector<SimDriver::DriverRequest> r = SimDriver::RequestsWithCode(kIoctlCapsule);
        ASSERT_EQ(2u, r.size());  // never a third attempt
        EXPECT_EQ(0u, LoadLe32(r[0].payload.data()));
        EXPECT_EQ(1u, LoadLe32(r[1].payload.data()));
        // The same request bytes both times, after the record's sequence field.
        EXPECT_EQ(std::vector<BYTE>(r[0].payload.begin() + 4, r[0].payload.end()),
                  std::vector<BYTE>(r[1].payload.begin() + 4, r[1].payload.end()));
        EXPECT_EQ(2u, CMiscCommonProbe::Sequence(m));
    }
}

// ---- CallMiscFunction arguments ---------------------------------------------------------------

TEST_F(ChannelTest, CallMiscFunctionArguments)
{
    CMiscCommon m;
    BYTE abPacket[14];
    MiscCommon::BuildBatteryQuery(abPacket, 0);
    EXPECT_EQ(10, m.CallMiscFunction(abPacket, 14));  // before OpenDriver: the gate
    ASSERT_EQ(0, m.OpenDriver());
    ASSERT_EQ(0, m._Initialize());
    m.CloseDriver();
    EXPECT_EQ(8, m.CallMiscFunction(abPacket, 14));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::CallMiscFunction: _hDevice is NULL", Text(m));
    ASSERT_EQ(0, m.OpenDriver());
    ASSERT_EQ(0, m._Initialize());
    EXPECT_EQ(3, m.CallMiscFunction(nullptr, 14));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::CallMiscFunction: pPacket is NULL", Text(m));
    EXPECT_EQ(3, m.CallMiscFunction(abPacket, 0));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::CallMiscFunction: sizePacket is '0'", Text(m));
    // A reply length beyond the buffer would let the reply overrun it.
    EXPECT_EQ(3, m.CallMiscFunction(abPacket, 12));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::CallMiscFunction: packet lengths exceed sizePacket", Text(m));
    EXPECT_EQ(0u, CountCode(kIoctlCapsule));
    EXPECT_EQ(0, m.CallMiscFunction(abPacket, 14));
    EXPECT_EQ(L"", Text(m));
}

// ---- Battery and flat pad --------------------------------------------------------------------

TEST_F(ChannelTest, BatteryStatusPerIndex)
{
    struct {
        BYTE bStatus0, bStatus1;
    } const kCases[] = {{0, 0}, {1, 0}, {0, 1}, {3, 9}};
    for (const auto& c : kCases) {
        SimDriver::Reset();
        SimDriver::Config().abBatteryStatus[0] = c.bStatus0;
        SimDriver::Config().abBatteryStatus[1] = c.bStatus1;
        CMiscCommon m;
        OpenSession(m);
        for (WORD wIndex = 0; wIndex < 2; wIndex++) {
            BYTE abPacket[14];
            MiscCommon::BuildBatteryQuery(abPacket, wIndex);
            EXPECT_EQ(0, m.CallMiscFunction(abPacket, 14));
            EXPECT_EQ(wIndex ? c.bStatus1 : c.bStatus0, abPacket[0]);
        }
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(0u, lines[0].find("CAPSULE 0x42/0x02 idx=0 status="));
        EXPECT_EQ(0u, lines[1].find("CAPSULE 0x42/0x02 idx=1 status="));
    }
}

struct FlatPadCase {
    const char* pszName;
    BYTE bStatus;
    WORD awValues[4];
    WORD wLength;
    BYTE bExpectedStatus;
    WORD awExpected[4];
    WORD wExpectedLength;
};

const FlatPadCase kFlatPadCases[] = {
    {"Enabled", 0, {3, 0x10, 0x20, 0x30}, 0, 0, {3, 0x10, 0x20, 0x30}, 0},
    {"Disabled", 0, {0xFFFC, 1, 2, 3}, 0, 0, {0xFFFC, 1, 2, 3}, 0},
    {"MoreData", 5, {7, 7, 7, 7}, 0x1234, 5, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}, 0x1234},
    {"Failed", 3, {7, 7, 7, 7}, 9, 3, {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}, 0},
};

void PrintTo(const FlatPadCase& t, std::ostream* os)
{
    *os << t.pszName;
}

class FlatPad : public ChannelTest, public ::testing::WithParamInterface<FlatPadCase> {};

TEST_P(FlatPad, StatusValuesAndLength)
{
    const FlatPadCase& f = GetParam();
    SimDriver::Config().bFlatPadStatus = f.bStatus;
    for (int i = 0; i < 4; i++)
        SimDriver::Config().awFlatPadValues[i] = f.awValues[i];
    SimDriver::Config().wFlatPadLength = f.wLength;
    CMiscCommon m;
    OpenSession(m);
    BYTE bStatus = 0xEE;
    WORD aw[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}, wLength = 0;
    EXPECT_EQ(0, m.GetFlatPadSetting(&bStatus, &aw[0], &aw[1], &aw[2], &aw[3], &wLength));
    EXPECT_EQ(f.bExpectedStatus, bStatus);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(f.awExpected[i], aw[i]) << i;
    EXPECT_EQ(f.wExpectedLength, wLength);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find("CAPSULE 0x11/0x01 item=0x8002 status="));
}

INSTANTIATE_TEST_SUITE_P(Channel, FlatPad, ::testing::ValuesIn(kFlatPadCases),
                         [](const ::testing::TestParamInfo<FlatPadCase>& i) { return std::string(i.param.pszName); });

TEST_F(ChannelTest, FlatPadWithALengthOnEntryDoesNotContactTheDriver)
{
    CMiscCommon m;
    OpenSession(m);
    BYTE bStatus = 0xEE;
    WORD aw[4] = {}, wLength = 1;
    EXPECT_EQ(3, m.GetFlatPadSetting(&bStatus, &aw[0], &aw[1], &aw[2], &aw[3], &wLength));
    EXPECT_EQ(0xEE, bStatus);
    EXPECT_EQ(1, wLength);
    wLength = 0;
    EXPECT_EQ(3, m.GetFlatPadSetting(nullptr, &aw[0], &aw[1], &aw[2], &aw[3], &wLength));
    EXPECT_TRUE(SimDriver::Requests().empty());
    m.CloseDriver();
    SimDriver::ClearRequests();
    EXPECT_EQ(8, m.GetFlatPadSetting(&bStatus, &aw[0], &aw[1], &aw[2], &aw[3], &wLength));
    EXPECT_EQ(L"MiscCommon::CMiscCommon::CallMiscFunction: _hDevice is NULL", Text(m));
    EXPECT_TRUE(SimDriver::Requests().empty());
}

}  // namespace
