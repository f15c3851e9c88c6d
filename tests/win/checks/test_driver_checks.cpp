// The precondition checks in-process against the simulated notebook: the driver simulator, the
// substitute VeltCom.dll and the simulated power supply and token. Each case runs the whole
// sequence of checks, destroys the driver channel as the exit path does, and compares the
// outcome with the requests that reached the driver, in order.
#include <windows.h>
#include <strsafe.h>

#include <stdio.h>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../import_swap.h"
#include "checks.h"
#include "driver_sim.h"
#include "misc_common.h"
#include "resource.h"
#include "sim_notebook.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::Matcher;
using ::testing::StartsWith;

// The handshake of a driver with session support, as the driver records it.
const char* const kHandshake[] = {"SESSION probe", "SESSION Ini1", "SESSION Ini2 ok", "SESSION Ini3 ok"};

struct RunCase {
    const char* name;
    void (*configure)();          // driver, power and token changes from the defaults
    const char* touchpad;         // scenario of the substitute VeltCom.dll, or NULL for one touchpad
    UINT uExpected;
    BOOL bNotListed;
    bool bHandshake;              // the record begins with the full handshake
    std::vector<std::string> after;  // requests after the handshake; "END_SESSION" matches any id
};

// Each case prints as its name, so the test names stay the same from build to build.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class PreconditionRun : public ::testing::TestWithParam<RunCase> {
protected:
    void SetUp() override
    {
        SimDriver::Reset();
        SimNotebook::ResetMachine();
        WCHAR szTemp[MAX_PATH];
        GetTempPathW(MAX_PATH, szTemp);
        WCHAR szIni[MAX_PATH];
        StringCchPrintfW(szIni, MAX_PATH, L"%schecks_run_%lu.ini", szTemp, GetCurrentProcessId());
        _ini = szIni;
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", NULL);
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", NULL);
        DeleteFileW(_ini.c_str());
    }
    void SetTouchpadScenario(const char* pszIni)
    {
        FILE* f = _wfopen(_ini.c_str(), L"wb");
        ASSERT_NE(nullptr, f);
        fputs(pszIni, f);
        fclose(f);
        SetEnvironmentVariableW(L"VELTSIM_SCENARIO", _ini.c_str());
    }
    std::wstring _ini;
};

TEST_P(PreconditionRun, OutcomeAndDriverRequests)
{
    const RunCase& c = GetParam();
    if (c.configure)
        c.configure();
    if (c.touchpad)
        SetTouchpadScenario(c.touchpad);

    BOOL bNotListed = !c.bNotListed;
    UINT uOutcome;
    {
        MiscCommon::CMiscCommon misc;
        uOutcome = RunPreconditionChecks(misc, &bNotListed);
    }  // the exit path destroys the channel here

    EXPECT_EQ(c.uExpected, uOutcome);
    EXPECT_EQ(c.bNotListed, bNotListed);

    std::vector<Matcher<std::string>> expected;
    if (c.bHandshake)
        for (const char* psz : kHandshake)
            expected.push_back(psz);
    for (const std::string& s : c.after)
        expected.push_back(s == "END_SESSION" ? Matcher<std::string>(StartsWith("END_SESSION id=")) : s);
    std::vector<std::string> record;
    for (const SimDriver::DriverRequest& r : SimDriver::Requests())
        record.push_back(r.strLine);
    EXPECT_THAT(record, ElementsAreArray(expected));

    EXPECT_EQ(0, SimDriver::OpenDeviceCount()) << "device handle left open";
    EXPECT_EQ(0, SimDriver::OpenKeyCount());
    EXPECT_EQ(0, SimDriver::OpenDeviceSetCount());
    EXPECT_EQ(0, SimNotebook::OpenTokenCount());
    EXPECT_FALSE(SimDriver::SessionActive()) << "session not ended";
}

const char kFlatPad[] = "CAPSULE 0x11/0x01 item=0x8002 status=0 seq=0";
const char kBattery0[] = "CAPSULE 0x42/0x02 idx=0 status=0 seq=1";

const RunCase kRunCases[] = {
    {"AllPass", nullptr, nullptr, 0, FALSE, true, {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},

    // Driver access: 133, and nothing reaches a driver that is not there or not opened.
    {"NoDeviceInterface", [] { SimDriver::Config().bPresent = FALSE; }, nullptr, IDS_ERR_DRIVER_ACCESS, FALSE,
     false, {}},
    {"DeviceCannotBeOpened", [] { SimDriver::Config().bOpen = FALSE; }, nullptr, IDS_ERR_DRIVER_ACCESS, FALSE,
     false, {}},
    {"VersionUnreadable", [] { SimDriver::Config().bVersionReadable = FALSE; }, nullptr, IDS_ERR_DRIVER_ACCESS,
     FALSE, false, {}},
    // The driver's proof does not hold: the session it assigned is ended at once.
    {"DriverProofWrong", [] { SimDriver::Config().iBadProofByte = 7; }, nullptr, IDS_ERR_DRIVER_ACCESS, FALSE,
     false, {"SESSION probe", "SESSION Ini1", "SESSION Ini2 ok", "END_SESSION"}},
    {"HandshakeConfirmWrong", [] { SimDriver::Config().bBadConfirm = TRUE; }, nullptr, IDS_ERR_DRIVER_ACCESS,
     FALSE, false, {"SESSION probe", "SESSION Ini1", "SESSION Ini2 ok", "SESSION Ini3 bad-confirm", "END_SESSION"}},

    // Drivers before 1.0.8 get no session, and the model request never reaches them.
    {"Driver107", [] { SimDriver::Config().strVersion = L"1.0.7.0"; }, nullptr, IDS_ERR_UNSUPPORTED_MODEL, FALSE,
     false, {}},
    {"Driver0999", [] { SimDriver::Config().strVersion = L"0.9.9.9"; }, nullptr, IDS_ERR_UNSUPPORTED_MODEL, FALSE,
     false, {}},
    {"Driver110", [] { SimDriver::Config().strVersion = L"1.1.0.0"; }, nullptr, 0, FALSE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},
    {"Driver2", [] { SimDriver::Config().strVersion = L"2.0.0.0"; }, nullptr, 0, FALSE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},
    // A driver without session support: capsules in clear, nothing to end.
    {"DriverWithoutSessions", [] { SimDriver::Config().bSession = FALSE; }, nullptr, 0, FALSE, false,
     {"SESSION probe", "GET_MODEL", kFlatPad, kBattery0}},

    // Model: the first five bytes, case-sensitive.
    {"ModelQXTW3", [] { SimDriver::Config().strModel = "QXTW3N12345J"; }, nullptr, IDS_ERR_UNSUPPORTED_MODEL,
     FALSE, true, {"GET_MODEL", "END_SESSION"}},
    {"ModelLowerCase", [] { SimDriver::Config().strModel = "qxtw5n12345j"; }, nullptr, IDS_ERR_UNSUPPORTED_MODEL,
     FALSE, true, {"GET_MODEL", "END_SESSION"}},
    {"ModelFourCharacters", [] { SimDriver::Config().strModel = "QXTW"; }, nullptr, IDS_ERR_UNSUPPORTED_MODEL,
     FALSE, true, {"GET_MODEL", "END_SESSION"}},
    {"ModelQXTW4", [] { SimDriver::Config().strModel = "QXTW4"; }, nullptr, 0, FALSE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},
    {"ModelLongForm", [] { SimDriver::Config().strModel = "QXTW5ABCDEFGHIJKLMN"; }, nullptr, 0, FALSE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},
    {"ModelReplyShort", [] { SimDriver::Config().cbModelReply = 127; }, nullptr, IDS_ERR_UNSUPPORTED_MODEL, FALSE,
     true, {"GET_MODEL", "END_SESSION"}},

    // The OS version passes under the test prefix; elevation: 145 before the flat-pad request.
    {"RunAsAdministrator", [] { SimNotebook::SetElevation(TRUE, TRUE, TokenElevationTypeFull); }, nullptr,
     IDS_ERR_RUN_AS_ADMIN_SELECTED, FALSE, true, {"GET_MODEL", "END_SESSION"}},

    // Flat pad: disabled only with status 0 and bits 0 and 1 of the setting clear.
    {"FlatPadOff", [] { SimDriver::Config().awFlatPadValues[0] = 0; }, nullptr, IDS_ERR_FLATPAD_DISABLED, FALSE,
     true, {"GET_MODEL", kFlatPad, "END_SESSION"}},
    {"FlatPadBit2Only", [] { SimDriver::Config().awFlatPadValues[0] = 4; }, nullptr, IDS_ERR_FLATPAD_DISABLED,
     FALSE, true, {"GET_MODEL", kFlatPad, "END_SESSION"}},
    {"FlatPadBit0", [] { SimDriver::Config().awFlatPadValues[0] = 1; }, nullptr, 0, FALSE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},
    {"FlatPadBit1", [] { SimDriver::Config().awFlatPadValues[0] = 2; }, nullptr, 0, FALSE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},
    {"FlatPadStatusFailed",
     [] {
         SimDriver::Config().bFlatPadStatus = 1;
         SimDriver::Config().awFlatPadValues[0] = 0;
     },
     nullptr, 0, FALSE, true,
     {"GET_MODEL", "CAPSULE 0x11/0x01 item=0x8002 status=1 seq=0", kBattery0, "END_SESSION"}},
    {"FlatPadRepeatedOnce",
     [] {
         SimDriver::Config().cRepeat = 1;
         SimDriver::Config().awFlatPadValues[0] = 0;
     },
     nullptr, IDS_ERR_FLATPAD_DISABLED, FALSE, true,
     {"GET_MODEL", "CAPSULE 0x11/0x01 item=0x8002 status=4 seq=0", "CAPSULE 0x11/0x01 item=0x8002 status=0 seq=1",
      "END_SESSION"}},

    // Touchpad stage: the battery is not asked when it refuses.
    {"SmbusDriverDisabled", [] { SimDriver::Config().abBatteryStatus[0] = 1; }, "[device0]\r\nsmbus=1\r\n",
     IDS_ERR_SMBUS_DRIVER_DISABLED, FALSE, true, {"GET_MODEL", kFlatPad, "END_SESSION"}},
    {"NoVendorLibraryObject", nullptr, "[api]\r\ncreate_fails=1\r\n", IDS_ERR_TOUCHPAD_NOT_FOUND, FALSE, true,
     {"GET_MODEL", kFlatPad, "END_SESSION"}},
    {"TouchpadSwitchedOff", nullptr, "[device0]\r\ndisabled=1\r\n", IDS_ERR_TOUCHPAD_DISABLED, FALSE, true,
     {"GET_MODEL", kFlatPad, "END_SESSION"}},
    {"TouchpadNotListed", nullptr, "[api]\r\ndevices=0\r\n", 0, TRUE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},

    // Battery: index 0, then index 1.
    {"SecondBatteryOnly", [] { SimDriver::Config().abBatteryStatus[0] = 1; }, nullptr, 0, FALSE, true,
     {"GET_MODEL", kFlatPad, "CAPSULE 0x42/0x02 idx=0 status=1 seq=1", "CAPSULE 0x42/0x02 idx=1 status=0 seq=2",
      "END_SESSION"}},
    {"NoBattery",
     [] {
         SimDriver::Config().abBatteryStatus[0] = 1;
         SimDriver::Config().abBatteryStatus[1] = 3;
         SimNotebook::SetPowerStatus(TRUE, 0, 128);
     },
     nullptr, IDS_ERR_NO_BATTERY, FALSE, true,
     {"GET_MODEL", kFlatPad, "CAPSULE 0x42/0x02 idx=0 status=1 seq=1", "CAPSULE 0x42/0x02 idx=1 status=3 seq=2",
      "END_SESSION"}},

    // AC power last.
    {"OnBattery", [] { SimNotebook::SetPowerStatus(TRUE, 0, 1); }, nullptr, IDS_ERR_NO_AC_ADAPTER, FALSE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},
    {"AcUndetermined", [] { SimNotebook::SetPowerStatus(TRUE, 255, 1); }, nullptr, 0, FALSE, true,
     {"GET_MODEL", kFlatPad, kBattery0, "END_SESSION"}},
};

INSTANTIATE_TEST_SUITE_P(Checks, PreconditionRun, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

// Memory that our own process cannot get says nothing about the notebook: each allocation of
// the driver channel (through this program's import of HeapAlloc, which the channel's code
// linked in here calls) fails once, one run per allocation, during each check that asks the
// driver, the checks before it having passed. Every one of them must answer 135, never the
// driver's 133, the model's 136 or the battery's 142; the flat-pad check, which lets a driver
// that cannot tell go on, must not let our own failure pass either.
int g_nAllocCalls = 0;
int g_nFailAlloc = 0;   // the call that fails, counted from 1; 0: none
decltype(&HeapAlloc) g_pfnRealHeapAlloc;

LPVOID WINAPI HeapAllocFailingOnce(HANDLE hHeap, DWORD dwFlags, SIZE_T cb)
{
    if (g_nFailAlloc != 0 && ++g_nAllocCalls == g_nFailAlloc)
        return NULL;   // as HeapAlloc fails: NULL, the last error untouched
    return g_pfnRealHeapAlloc(hHeap, dwFlags, cb);
}

struct OwnFailureCase {
    const char* name;
    UINT (*check)(MiscCommon::CMiscCommon& misc);
    UINT uFailed;   // what the check answers for the machine when its request fails
};

void PrintTo(const OwnFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

UINT CheckDriverAccessOnly(MiscCommon::CMiscCommon& m) { return CheckDriverAccess(m); }
UINT CheckModelOnly(MiscCommon::CMiscCommon& m) { return CheckModel(m); }
UINT CheckFlatPadOnly(MiscCommon::CMiscCommon& m) { return CheckFlatPadSetting(m); }
UINT CheckBatteryOnly(MiscCommon::CMiscCommon& m) { return CheckBattery(m); }

// The checks that ask the driver, in the run's order; the model's plain request allocates
// nothing and only runs before the later ones.
UINT (*const kChannelChecks[])(MiscCommon::CMiscCommon&) = { CheckDriverAccessOnly, CheckModelOnly, CheckFlatPadOnly,
                                                            CheckBatteryOnly };

const OwnFailureCase kOwnFailureCases[] = {
    { "driver", CheckDriverAccessOnly, IDS_ERR_DRIVER_ACCESS },
    { "flat_pad", CheckFlatPadOnly, 0 },
    { "battery", CheckBatteryOnly, IDS_ERR_NO_BATTERY },
};

class OwnFailureCheck : public ::testing::TestWithParam<OwnFailureCase> {
protected:
    void SetUp() override
    {
        SimDriver::Reset();
        SimNotebook::ResetMachine();
    }
};

TEST_P(OwnFailureCheck, AnAllocationThatFailsGives135)
{
    const OwnFailureCase& c = GetParam();
    g_pfnRealHeapAlloc = (decltype(&HeapAlloc))(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "HeapAlloc");
    void** pSlot = ImportSlotOf((void*)g_pfnRealHeapAlloc);
    ASSERT_TRUE(pSlot != NULL) << "no import of HeapAlloc in the test program";
    int cFailed = 0;
    for (int nFail = 1; nFail < 64; ++nFail) {
        SCOPED_TRACE(nFail);
        SimDriver::Reset();
        MiscCommon::CMiscCommon misc;
        // The checks before this one, unharmed.
        for (UINT (*pfnBefore)(MiscCommon::CMiscCommon&) : kChannelChecks) {
            if (pfnBefore == c.check)
                break;
            ASSERT_EQ(0u, pfnBefore(misc));
        }
        UINT uOutcome;
        {
            CImportSwap swap(pSlot, (void*)HeapAllocFailingOnce);
            g_nAllocCalls = 0;
            g_nFailAlloc = nFail;
            uOutcome = c.check(misc);
            g_nFailAlloc = 0;
        }
        if (g_nAllocCalls < nFail) {
            EXPECT_EQ(0u, uOutcome) << "with every allocation given";
            break;   // the check made fewer allocations than that: all have failed once
        }
        ++cFailed;
        EXPECT_EQ((UINT)IDS_ERR_LAUNCH_FAILED, uOutcome) << "allocation " << nFail << " failed, the check answered "
                                                         << uOutcome << " (its own answer would be " << c.uFailed
                                                         << ")";
    }
    EXPECT_GT(cFailed, 0) << "the check made no allocation through HeapAlloc";
}

INSTANTIATE_TEST_SUITE_P(Checks, OwnFailureCheck, ::testing::ValuesIn(kOwnFailureCases),
                         [](const ::testing::TestParamInfo<OwnFailureCase>& i) { return std::string(i.param.name); });

}  // namespace
