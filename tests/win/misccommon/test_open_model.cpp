// Finding and opening the driver, its version and the version gate, the model number, closing.
#include <string.h>

#include "channel_test.h"

namespace {

// Each error text is this prefix, the method's name, a colon and the message; the rows below start
// at the method's name.
const std::wstring kPrefix = L"MiscCommon::CMiscCommon::";

// ---- OpenDriver failures -------------------------------------------------------------------

struct OpenFailure {
    const char* pszName;
    void (*pfnSetup)(SimDriver::DriverConfig&);
    int nResult;
    const wchar_t* pszMessage;
    DWORD dwLastError;
    bool bVersionKept;  // the version was read before the failing step
};

// Rows follow the order of the steps in OpenDriver, with one made to fail at a time. CreateFile
// comes after the version read, so it is the only row where the version is kept. VersionTooLong
// supplies 206 characters (6 + 200), more than OpenDriver accepts.
const OpenFailure kOpenFailures[] = {
    {"ClassDevs", [](SimDriver::DriverConfig& c) { c.bClassDevs = FALSE; }, 2,
     L"OpenDriver: SetupDiGetClassDevs failed.", ERROR_INVALID_PARAMETER, false},
    {"NoInterface", [](SimDriver::DriverConfig& c) { c.bPresent = FALSE; }, 6,
     L"OpenDriver: SetupDiEnumDeviceInterfaces failed.", ERROR_NO_MORE_ITEMS, false},
    {"DetailFirst", [](SimDriver::DriverConfig& c) { c.bDetailSize = FALSE; }, 2,
     L"OpenDriver: SetupDiGetDeviceInterfaceDetail (First time) failed.", ERROR_INVALID_DATA, false},
    {"DetailSecond", [](SimDriver::DriverConfig& c) { c.bDetail = FALSE; }, 2,
     L"OpenDriver: SetupDiGetDeviceInterfaceDetail (Second time) failed.", ERROR_GEN_FAILURE, false},
    {"RegKey", [](SimDriver::DriverConfig& c) { c.bRegKey = FALSE; }, 2, L"OpenDriver: SetupDiOpenDevRegKey failed.",
     ERROR_KEY_DOES_NOT_EXIST, false},
    {"VersionUnreadable", [](SimDriver::DriverConfig& c) { c.bVersionReadable = FALSE; }, 2,
     L"OpenDriver: RegQueryValueEx failed.", ERROR_FILE_NOT_FOUND, false},
    {"VersionTooLong", [](SimDriver::DriverConfig& c) { c.strVersion = L"1.0.8." + std::wstring(200, L'0'); }, 2,
     L"OpenDriver: RegQueryValueEx failed.", ERROR_MORE_DATA, false},
    {"CreateFile", [](SimDriver::DriverConfig& c) { c.bOpen = FALSE; }, 11, L"OpenDriver: CreateFile failed.",
     ERROR_ACCESS_DENIED, true},
};

void PrintTo(const OpenFailure& t, std::ostream* os)
{
    *os << t.pszName;
}

class OpenDriverFailure : public ChannelTest, public ::testing::WithParamInterface<OpenFailure> {};

// Checks that a failure at each step in the table leaves the object closed, releases what the
// earlier steps acquired and still reports the failing step's own error.
TEST_P(OpenDriverFailure, ResultMessageLastErrorAndCleanup)
{
    const OpenFailure& f = GetParam();
    CMiscCommon m;
    f.pfnSetup(SimDriver::Config());
    SetLastError(0);
    EXPECT_EQ(f.nResult, m.OpenDriver());
    // The code must outlast the cleanup: handles released on the way out must not replace the
    // failing step's last error.
    EXPECT_EQ(f.dwLastError, GetLastError());
    EXPECT_EQ(kPrefix + f.pszMessage, Text(m));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CMiscCommonProbe::Device(m));
    ExpectNoLeakedHandles();
    EXPECT_EQ(0, SimDriver::OpenDeviceCount());
    // A version that was read survives the failure; one that was not read leaves nothing behind.
    if (f.bVersionKept) {
        ASSERT_NE(nullptr, CMiscCommonProbe::VersionText(m));
        EXPECT_STREQ(L"1.0.8.0", CMiscCommonProbe::VersionText(m));
    } else {
        EXPECT_EQ(nullptr, CMiscCommonProbe::VersionText(m));
    }
    // Closed: nothing reaches the driver.
    BYTE ab[20];
    DWORD cb = sizeof(ab);
    EXPECT_EQ(f.bVersionKept ? 8 : 10, m.GetModelNumber(ab, &cb));
    EXPECT_TRUE(SimDriver::Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Channel, OpenDriverFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const ::testing::TestParamInfo<OpenFailure>& i) { return std::string(i.param.pszName); });

// A failed open, then a successful one on the same object: the message must go away, and the
// version from the first attempt is reused because only CreateFile had failed.
TEST_F(ChannelTest, OpenDriverSuccessEmptiesTheErrorText)
{
    CMiscCommon m;
    EXPECT_EQ(L"", Text(m));
    SimDriver::Config().bOpen = FALSE;
    EXPECT_EQ(11, m.OpenDriver());
    EXPECT_NE(L"", Text(m));
    SimDriver::Config().bOpen = TRUE;
    EXPECT_EQ(0, m.OpenDriver());
    EXPECT_EQ(L"", Text(m));
    EXPECT_EQ(1, SimDriver::OpenDeviceCount());
    ExpectNoLeakedHandles();
    // The version was read once, by the first attempt.
    EXPECT_EQ(1, SimDriver::VersionReadCount());
}

TEST_F(ChannelTest, VersionIsReadOncePerObject)
{
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    EXPECT_EQ(0, m.OpenDriver());  // already open: stays open, no second handle
    EXPECT_EQ(1, SimDriver::OpenDeviceCount());
    m.CloseDriver();
    EXPECT_EQ(0, SimDriver::OpenDeviceCount());
    // This version would fail the gate, so a second reading would show in Version and
    // IsDriverTooOld as well as in the count.
    SimDriver::Config().strVersion = L"1.0.7.0";
    ASSERT_EQ(0, m.OpenDriver());
    EXPECT_EQ(1, SimDriver::VersionReadCount());
    EXPECT_EQ(8, CMiscCommonProbe::Version(m)[2]);  // still the first reading
    EXPECT_FALSE(m.IsDriverTooOld());
    ExpectNoLeakedHandles();
}

// Only a successful reading is kept. The count of 2 is the failed attempt plus the retry.
TEST_F(ChannelTest, FailedVersionReadIsRetriedByTheNextOpen)
{
    CMiscCommon m;
    SimDriver::Config().bVersionReadable = FALSE;
    EXPECT_EQ(2, m.OpenDriver());
    SimDriver::Config().bVersionReadable = TRUE;
    EXPECT_EQ(0, m.OpenDriver());
    EXPECT_EQ(2, SimDriver::VersionReadCount());
    EXPECT_STREQ(L"1.0.8.0", CMiscCommonProbe::VersionText(m));
}

// ---- Version gate ----------------------------------------------------------------------------

struct GateCase {
    const char* pszName;
    const wchar_t* pszVersion;
    bool bTooOld;
    int anVersion[4];
};

const GateCase kGateCases[] = {
    {"v1_0_7_0", L"1.0.7.0", true, {1, 0, 7, 0}},
    {"v1_0_7_99", L"1.0.7.99", true, {1, 0, 7, 99}},
    {"v1_0_8_0", L"1.0.8.0", false, {1, 0, 8, 0}},
    {"v1_1_0_0", L"1.1.0.0", false, {1, 1, 0, 0}},
    {"v2_0_0_0", L"2.0.0.0", false, {2, 0, 0, 0}},
    {"v0_9_9_9", L"0.9.9.9", true, {0, 9, 9, 9}},
    {"Unparsable", L"unknown", true, {0, 0, 0, 0}},
    {"Empty", L"", true, {0, 0, 0, 0}},
    {"MajorOnly", L"1", true, {1, 0, 0, 0}},
    {"BuildNegativeIsLargeUnsigned", L"1.0.-1.0", false, {1, 0, -1, 0}},
};

void PrintTo(const GateCase& t, std::ostream* os)
{
    *os << t.pszName;
}

class VersionGate : public ChannelTest, public ::testing::WithParamInterface<GateCase> {};

// Drives the public calls through one version: with an old driver each gives 10 and nothing is
// sent; with a new one each returns 0. _Initialize stands before the two calls that travel in
// capsules, because those need its session.
TEST_P(VersionGate, EveryRequestObeysIt)
{
    const GateCase& g = GetParam();
    SimDriver::Config().strVersion = g.pszVersion;
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(g.anVersion[i], CMiscCommonProbe::Version(m)[i]) << i;
    EXPECT_EQ(g.bTooOld, !!m.IsDriverTooOld());

    BYTE abModel[20] = {};
    DWORD cbModel = sizeof(abModel);
    EXPECT_EQ(g.bTooOld ? 10 : 0, m.GetModelNumber(abModel, &cbModel));
    EXPECT_EQ(g.bTooOld ? 10 : 0, m._Initialize());
    BYTE abPacket[14];
    MiscCommon::BuildBatteryQuery(abPacket, 0);
    EXPECT_EQ(g.bTooOld ? 10 : 0, m.CallMiscFunction(abPacket, sizeof(abPacket)));
    BYTE bStatus = 0xEE;
    WORD w1 = 0, w2 = 0, w3 = 0, w4 = 0, wLength = 0;
    EXPECT_EQ(g.bTooOld ? 10 : 0, m.GetFlatPadSetting(&bStatus, &w1, &w2, &w3, &w4, &wLength));
    if (g.bTooOld) {
        // Refused without a word to the driver, and without a last-error value or a message.
        std::wstring before = Text(m);
        // Arbitrary marks, this and the 77 below: when the gate refuses, EncapsuledDeviceIoControl
        // must leave both the last error and the byte count as they were.
        SetLastError(0x1234);
        DWORD cb = 77;
        BYTE abReply[14];
        EXPECT_FALSE(m.EncapsuledDeviceIoControl(abPacket, 10, abReply, 14, &cb));
        EXPECT_EQ(0x1234u, GetLastError());
        EXPECT_EQ(77u, cb);
        EXPECT_EQ(before, Text(m));
        EXPECT_TRUE(SimDriver::Requests().empty());
    } else {
        EXPECT_EQ(1u, CountCode(SimDriver::kIoctlGetModel));
        // One capsule each from CallMiscFunction and GetFlatPadSetting; the model number travels
        // outside the capsules.
        EXPECT_EQ(2u, CountCode(SimDriver::kIoctlCapsule));
    }
}

INSTANTIATE_TEST_SUITE_P(Channel, VersionGate, ::testing::ValuesIn(kGateCases),
                         [](const ::testing::TestParamInfo<GateCase>& i) { return std::string(i.param.pszName); });

// An object that has read no version counts as too old, so calls before OpenDriver give 10 rather
// than the 8 of a known but closed device.
TEST_F(ChannelTest, EveryRequestFailsTheGateBeforeOpenDriver)
{
    CMiscCommon m;
    EXPECT_TRUE(m.IsDriverTooOld());
    BYTE ab[20];
    DWORD cb = sizeof(ab);
    EXPECT_EQ(10, m.GetModelNumber(ab, &cb));
    EXPECT_EQ(10, m._Initialize());
    EXPECT_TRUE(SimDriver::Requests().empty());
}

// ---- Model number ----------------------------------------------------------------------------

struct ModelCase {
    const char* pszName;
    const char* pszModel;
    int nExtLen;        // -1: the simulator's natural form
    bool bNullBuffer;
    DWORD cbBuffer;
    int nResult;
    DWORD cbResult;     // size at pcbBuffer afterwards
    const char* pszExpected;  // bytes in the buffer (nullptr: unchanged)
};

// An extended length of 0 gives the 12-byte short form, padded with zeros; 12, 15 and 19 give the
// long form, but only with a 20-byte buffer. At 16 or 19 bytes the caller gets the first 12
// characters, even where the long number would fit. Lengths 5, 11 and 20 are refused with 2, and
// the size stays as passed in. A valid size query gives 5 and reports 12, even for a long number.
const ModelCase kModelCases[] = {
    {"Short12", "QXTW5N12345J", 0, false, 20, 0, 12, "QXTW5N12345J"},
    {"Short5Padded", "QXTW5", 0, false, 20, 0, 12, "QXTW5\0\0\0\0\0\0\0"},
    {"Long19", "QXTW5N12345JKLMNOPQ", 19, false, 20, 0, 19, "QXTW5N12345JKLMNOPQ"},
    {"Long15", "QXTW4A98765ZXYW", 15, false, 20, 0, 15, "QXTW4A98765ZXYW"},
    {"Long12", "QXTW5N12345J", 12, false, 20, 0, 12, "QXTW5N12345J"},
    {"Long15In16ByteBufferIsShort", "QXTW4A98765ZXYW", 15, false, 16, 0, 12, "QXTW4A98765Z"},
    {"Long19In19ByteBufferIsShort", "QXTW5N12345JKLMNOPQ", 19, false, 19, 0, 12, "QXTW5N12345J"},
    {"ExtLen20", "QXTW5N12345J", 20, false, 20, 2, 20, nullptr},
    {"ExtLen5", "QXTW5N12345J", 5, false, 20, 2, 20, nullptr},
    {"ExtLen11", "QXTW5N12345J", 11, false, 20, 2, 20, nullptr},
    {"SizeQuery", "QXTW5N12345J", 0, true, 0, 5, 12, nullptr},
    {"SizeQueryLongIsShort", "QXTW4A98765ZXYW", 15, true, 0, 5, 12, nullptr},
    {"SizeQueryInvalid", "QXTW5N12345J", 20, true, 0, 2, 0, nullptr},
    {"TooSmall", "QXTW5N12345J", 0, false, 11, 5, 12, nullptr},
    {"NullBufferWithSize", "QXTW5N12345J", 0, true, 20, 3, 20, nullptr},
};

void PrintTo(const ModelCase& t, std::ostream* os)
{
    *os << t.pszName;
}

class ModelNumber : public ChannelTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelNumber, FormsAndSizes)
{
    const ModelCase& t = GetParam();
    SimDriver::Config().strModel = t.pszModel;
    SimDriver::Config().nModelExtLen = t.nExtLen;
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    BYTE abBuffer[32];
    // The buffer is larger than any size in the table and filled with a mark, so writes past the
    // reported length are seen.
    memset(abBuffer, 0xCC, sizeof(abBuffer));
    DWORD cb = t.cbBuffer;
    EXPECT_EQ(t.nResult, m.GetModelNumber(t.bNullBuffer ? nullptr : abBuffer, &cb));
    EXPECT_EQ(t.cbResult, cb);
    if (t.pszExpected) {
        EXPECT_EQ(0, memcmp(abBuffer, t.pszExpected, t.cbResult));
        EXPECT_EQ(0xCC, abBuffer[t.cbResult]);  // no terminator, nothing beyond
    } else {
        for (BYTE b : abBuffer)
            EXPECT_EQ(0xCC, b);
    }
    EXPECT_EQ(L"", Text(m));  // no message on these paths
    // A null buffer with a nonzero size is rejected before the driver is asked. The size query and
    // the too-small buffer still cost one request.
    EXPECT_EQ(t.nResult == 3 ? 0u : 1u, CountCode(SimDriver::kIoctlGetModel));
}

INSTANTIATE_TEST_SUITE_P(Channel, ModelNumber, ::testing::ValuesIn(kModelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& i) { return std::string(i.param.pszName); });

// One byte under, nothing at all and one byte over the 128-byte reply must each fail with 2 and
// leave the caller's buffer and size alone.
TEST_F(ChannelTest, ModelReplyOfWrongLength)
{
    struct {
        DWORD cbReply;
        DWORD dwLastError;  // 0: not examined
    } const kCases[] = {{127, 0}, {0, 0}, {129, ERROR_MORE_DATA}};
    for (const auto& c : kCases) {
        // The previous round's object is already gone here, since m lives inside the loop, so
        // closing its device falls before the reset and not after it.
        SimDriver::Reset();
        SimDriver::Config().cbModelReply = c.cbReply;
        CMiscCommon m;
        ASSERT_EQ(0, m.OpenDriver());
        BYTE ab[20];
        memset(ab, 0xCC, sizeof(ab));
        DWORD cb = sizeof(ab);
        EXPECT_EQ(2, m.GetModelNumber(ab, &cb)) << c.cbReply;
        if (c.dwLastError) {
            EXPECT_EQ(c.dwLastError, GetLastError());
        }
        EXPECT_EQ(20u, cb);
        EXPECT_EQ(0xCC, ab[0]);
        EXPECT_EQ(L"MiscCommon::CMiscCommon::GetModelNumber: DeviceIoControl failed.", Text(m));
    }
}

TEST_F(ChannelTest, ModelArgumentsAndState)
{
    CMiscCommon m;
    ASSERT_EQ(0, m.OpenDriver());
    // A null size pointer gives 3 with or without a buffer, as there is nowhere to report the
    // needed size.
    EXPECT_EQ(3, m.GetModelNumber(nullptr, nullptr));
    BYTE ab[20];
    EXPECT_EQ(3, m.GetModelNumber(ab, nullptr));
    m.CloseDriver();
    DWORD cb = sizeof(ab);
    EXPECT_EQ(8, m.GetModelNumber(ab, &cb));  // version known, device closed
    EXPECT_EQ(0u, CountCode(SimDriver::kIoctlGetModel));
}

// ---- CloseDriver -----------------------------------------------------------------------------

TEST_F(ChannelTest, CloseDriverEndsOnlyARealSession)
{
    {
        CMiscCommon m;
        m.CloseDriver();  // closed: nothing at all
        ASSERT_EQ(0, m.OpenDriver());
        m.CloseDriver();
        EXPECT_EQ(0u, CountCode(SimDriver::kIoctlEndSession));
        EXPECT_EQ(0, SimDriver::OpenDeviceCount());
    }
    {
        CMiscCommon m;
        OpenSession(m);
        DWORD dwId = CMiscCommonProbe::SessionId(m);
        EXPECT_EQ(SimDriver::SessionId(), dwId);
        const BlowfishContext* pCipher = CMiscCommonProbe::Cipher(m);
        EXPECT_TRUE(KeyBlockOutstanding(pCipher)) << "the session's cipher context is not a key block";
        m.CloseDriver();
        // Back through its wiping owner, which the key heap of these tests saw wiped.
        EXPECT_FALSE(KeyBlockOutstanding(pCipher)) << "the session's cipher context was not given back as a key block";
        m.CloseDriver();
        std::vector<SimDriver::DriverRequest> ends = SimDriver::RequestsWithCode(SimDriver::kIoctlEndSession);
        ASSERT_EQ(1u, ends.size());
        ASSERT_EQ(4u, ends[0].input.size());
        EXPECT_EQ(0, memcmp(&dwId, ends[0].input.data(), 4));
        EXPECT_EQ(0u, ends[0].cbOutput);
        EXPECT_TRUE(ends[0].bAccepted);
        EXPECT_FALSE(SimDriver::SessionActive());
        EXPECT_EQ(nullptr, CMiscCommonProbe::Cipher(m));
        EXPECT_EQ(0u, CMiscCommonProbe::SessionId(m));
        EXPECT_EQ(0, SimDriver::OpenDeviceCount());
        // The version survives: the next open does not read it again.
        LONG cReads = SimDriver::VersionReadCount();
        ASSERT_EQ(0, m.OpenDriver());
        EXPECT_EQ(cReads, SimDriver::VersionReadCount());
    }
}

TEST_F(ChannelTest, DestructorEndsTheSessionAndClosesTheDevice)
{
    {
        // Nothing closes m by hand: leaving the block must send the end-session request while the
        // device is still open, or the driver would keep the session.
        CMiscCommon m;
        OpenSession(m);
    }
    EXPECT_EQ(1u, CountCode(SimDriver::kIoctlEndSession));
    EXPECT_FALSE(SimDriver::SessionActive());
    EXPECT_EQ(0, SimDriver::OpenDeviceCount());
}

}  // namespace
