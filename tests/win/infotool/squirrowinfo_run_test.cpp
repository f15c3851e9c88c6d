// SquirrowInfo.exe end to end: arguments, exit codes and the exact bytes of its output against
// the substitute vendor library, one scenario per case.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "squirrowinfo_child.h"
#include "veltsim_scenario.h"

namespace {

const char c_szUsage[] =
    "SquirrowInfo.exe [/Q]\t\nSquirrowInfo.exe [/I] version1;version2;version3\t\n\t\n  /Q\tQuery\t\n"
    "  /I\tCompare\t\n\t\nFor example:\t\n SquirrowInfo.exe /I 1164733;1164731;1164734\t\n\t\n"
    "0: Same firmware version\t\n1: Different firmware version\t\n";
const char c_szNoLibrary[] =
    "Failed to load VeltCom.dll.\n\nThis program requires the Veltrano Pointing Device driver in\n"
    "order to communicate to the device(s)";
const char c_szNoInit[] =
    "Failed to initialize VeltCom.dll.\n\nThis program requires the Veltrano Pointing Device driver in\n"
    "order to communicate to the device(s)";
const char c_szNoDevice[] = "No devices found.";
const char c_szNoId[] = "No ID";

// Raw builds and the IDs they give: 0x0ABC0312 -> 1194684, 0x05BD0C11 -> 1164733.
#define ONE_DEVICE "[device0]\r\nbuild=0x0ABC0312\r\n"
#define TWO_DEVICES ONE_DEVICE "[device1]\r\nbuild=0x05BD0C11\r\n"
#define BELOW_MIN "[device0]\r\nbuild=0x04F70201\r\n"   // ID 74999

const int ANY = -1;   // number of property reads not checked

struct RunCase
{
    const char* pszName;
    const char* pszScenario;
    const wchar_t* pszArgs;
    DWORD dwExitCode;
    const char* pszOutput;
    bool bApiUsed;   // false: the vendor library must not even be loaded
    int cReads;      // VeltDevice::GetProperty calls expected, or ANY
};

const RunCase c_cases[] = {
    // Usage: no argument, other switches, bad or missing lists. The library is never touched.
    {"NoArgument", ONE_DEVICE, L"", 2, c_szUsage, false, ANY},
    {"OtherSwitch", ONE_DEVICE, L"/X", 2, c_szUsage, false, ANY},
    {"SwitchWithMore", ONE_DEVICE, L"/Query", 2, c_szUsage, false, ANY},
    {"CompareWithoutList", ONE_DEVICE, L"/I", 2, c_szUsage, false, ANY},
    {"ListWithSpace", ONE_DEVICE, L"/I \"1194684 1164733\"", 2, c_szUsage, false, ANY},
    {"ListWithLetter", ONE_DEVICE, L"/I 1194684a", 2, c_szUsage, false, ANY},
    {"ListWithMinus", ONE_DEVICE, L"/I -1194684", 2, c_szUsage, false, ANY},
    {"ListInThirdArgumentOnly", ONE_DEVICE, L"/X /I 1194684", 2, c_szUsage, false, ANY},

    // Query mode, every spelling of the switch; later arguments ignored.
    {"QuerySlash", ONE_DEVICE, L"/Q", 3, "Squirrow ID: 1194684\r\n", true, 2},
    {"QueryDashLower", ONE_DEVICE, L"-q", 3, "Squirrow ID: 1194684\r\n", true, 2},
    {"QueryIgnoresLaterArguments", ONE_DEVICE, L"/q /X abc", 3, "Squirrow ID: 1194684\r\n", true, 2},
    {"QueryTwoDevicesInOrder", TWO_DEVICES, L"/Q", 3, "Squirrow ID: 1194684;1164733\r\n", true, 4},

    // Compare mode: textual comparison with the whole ID string.
    {"CompareEqual", ONE_DEVICE, L"/I 1194684", 0, "", true, 2},
    {"CompareDashLower", ONE_DEVICE, L"-i 1194684", 0, "", true, 2},
    {"CompareAmongSeparators", ONE_DEVICE, L"/I ,1194684;;", 0, "", true, 2},
    {"CompareSecondInList", ONE_DEVICE, L"/I 1164733,1194684", 0, "", true, 2},
    {"CompareIgnoresLaterArguments", ONE_DEVICE, L"/I 1194684 garbage", 0, "", true, 2},
    {"CompareOnlySecondArgumentIsList", ONE_DEVICE, L"/I 1164733 1194684", 1, "", true, 2},
    {"CompareLeadingZero", ONE_DEVICE, L"/I 01194684", 1, "", true, 2},
    {"CompareOther", ONE_DEVICE, L"/I 1164733", 1, "", true, 2},
    {"CompareEmptyList", ONE_DEVICE, L"/I \"\"", 1, "", true, 2},
    {"CompareOnlySeparators", ONE_DEVICE, L"/I ,;;,", 1, "", true, 2},
    {"CompareTwoDevicesNeverMatch", TWO_DEVICES, L"/I 1194684;1164733", 1, "", true, 4},
    {"CompareTwoDevicesFirstId", TWO_DEVICES, L"/I 1194684", 1, "", true, 4},

    // The ID formula and the 75,000 floor.
    {"IdDropsHighAndMiddleBits", "[device0]\r\nbuild=0xF5A6C7B8\r\n", L"/Q", 3, "Squirrow ID: 12088742\r\n", true, 2},
    {"IdAtFloorCounts", "[device0]\r\nbuild=0x04F80201\r\n", L"/Q", 3, "Squirrow ID: 75000\r\n", true, 2},
    {"IdAtFloorDroppedBitsIgnored", "[device0]\r\nbuild=0xF4F8F201\r\n", L"/Q", 3, "Squirrow ID: 75000\r\n", true, 2},
    {"IdBelowFloorQuery", BELOW_MIN, L"/Q", 7, c_szNoId, true, 2},
    {"IdBelowFloorCompare", BELOW_MIN, L"/I 74999", 7, c_szNoId, true, 2},
    {"IdBelowFloorBesideCounted", BELOW_MIN "[device1]\r\nbuild=0x0ABC0312\r\n", L"/Q", 3,
     "Squirrow ID: 1194684\r\n", true, 4},

    // The first read must leave 2 or more (signed); otherwise no second read, no ID.
    {"ProbeLeavesOne", ONE_DEVICE "probe=1\r\n", L"/Q", 7, c_szNoId, true, 1},
    {"ProbeLeavesZero", ONE_DEVICE "probe=0\r\n", L"/Q", 7, c_szNoId, true, 1},
    {"ProbeLeavesNegative", ONE_DEVICE "probe=0x80000002\r\n", L"/Q", 7, c_szNoId, true, 1},
    {"ProbeLeavesThree", ONE_DEVICE "probe=3\r\n", L"/Q", 3, "Squirrow ID: 1194684\r\n", true, 2},
    {"ProbeReadFails", ONE_DEVICE "probe_fails=1\r\n", L"/Q", 7, c_szNoId, true, 1},
    {"BuildReadFails", ONE_DEVICE "build_fails=1\r\n", L"/I 1194684", 7, c_szNoId, true, 2},
    {"FailedReadDropsOnlyThatDevice", ONE_DEVICE "probe_fails=1\r\n[device1]\r\nbuild=0x05BD0C11\r\n", L"/Q", 3,
     "Squirrow ID: 1164733\r\n", true, 3},

    // No device.
    {"FindFailsQuery", ONE_DEVICE "[api]\r\nfind_fails=1\r\n", L"/Q", 6, c_szNoDevice, true, 0},
    {"FindFailsCompare", ONE_DEVICE "[api]\r\nfind_fails=1\r\n", L"/I 1194684", 6, c_szNoDevice, true, 0},
    {"FindFailsCompareEmptyList", ONE_DEVICE "[api]\r\nfind_fails=1\r\n", L"/I \"\"", 6, c_szNoDevice, true, 0},
    {"NoDeviceAtAll", "[api]\r\ndevices=0\r\n", L"/Q", 6, c_szNoDevice, true, 0},
    {"CreateFailsForFirst", ONE_DEVICE "create_fails=1\r\n[device1]\r\nbuild=0x05BD0C11\r\n", L"/Q", 6, c_szNoDevice,
     true, 0},
    // A failing CreateDevice ends the enumeration with the devices counted so far.
    {"CreateFailsForSecond",
     ONE_DEVICE "[device1]\r\nbuild=0x05BD0C11\r\ncreate_fails=1\r\n[device2]\r\nbuild=0x05BD0C11\r\n", L"/Q", 3,
     "Squirrow ID: 1194684\r\n", true, 2},

    // The library itself.
    {"ApiCreationFails", ONE_DEVICE "[api]\r\ncreate_fails=1\r\n", L"/Q", 10, c_szNoLibrary, true, 0},
    {"ApiCreationFailsCompare", ONE_DEVICE "[api]\r\ncreate_fails=1\r\n", L"/I 1194684", 10, c_szNoLibrary, true, 0},
    {"InitializeFails", ONE_DEVICE "[api]\r\ninit_result=0x80004005\r\n", L"/Q", 11, c_szNoInit, true, 0},
    {"InitializePositiveIsSuccess", ONE_DEVICE "[api]\r\ninit_result=1\r\n", L"/Q", 3, "Squirrow ID: 1194684\r\n",
     true, 2},
};

// Test names stay readable and stable: print a case by its name, not its bytes.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.pszName;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& prefix, const std::string& suffix = "")
{
    return (size_t)std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.compare(0, prefix.size(), prefix) == 0 && line.size() >= suffix.size() &&
               line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string str;
    for (const std::string& line : lines)
        str += line + "\n";
    return str;
}

class SquirrowInfoRun : public ::testing::TestWithParam<RunCase>
{
protected:
    void SetUp() override
    {
        std::string strWhy = CheckRegisteredVeltCom();
        ASSERT_TRUE(strWhy.empty()) << strWhy;
    }
};

TEST_P(SquirrowInfoRun, ExitCodeOutputAndVendorCalls)
{
    const RunCase& c = GetParam();
    ChildRun run = RunSquirrowInfoExe(c.pszScenario, c.pszArgs);
    ASSERT_TRUE(run.bStarted);
    EXPECT_EQ(c.dwExitCode, run.dwExitCode);
    EXPECT_EQ(std::string(c.pszOutput), run.strOutput);

    if (!c.bApiUsed) {
        EXPECT_TRUE(run.calls.empty()) << Joined(run.calls);
        return;
    }
    ASSERT_EQ(1u, CountLines(run.calls, "CreateApi com")) << Joined(run.calls);
    // Everything obtained is released: the API object once it was created, every device object.
    EXPECT_EQ(CountLines(run.calls, "CreateApi com 0"), CountLines(run.calls, "ReleaseApi")) << Joined(run.calls);
    EXPECT_EQ(CountLines(run.calls, "CreateDevice", "-> 0"), CountLines(run.calls, "ReleaseDevice"))
        << Joined(run.calls);
    if (c.cReads != ANY) {
        EXPECT_EQ((size_t)c.cReads, CountLines(run.calls, "GetProperty")) << Joined(run.calls);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SquirrowInfoRun, ::testing::ValuesIn(c_cases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.pszName); });

class SquirrowInfoExe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string strWhy = CheckRegisteredVeltCom();
        ASSERT_TRUE(strWhy.empty()) << strWhy;
    }
};

// The vendor calls of a query, in order, with the values the vendor API is given, after the
// line that names the library's build and the program that loaded it.
TEST_F(SquirrowInfoExe, QueryCallsTheVendorApiInOrder)
{
    ChildRun run = RunSquirrowInfoExe(ONE_DEVICE, L"/Q");
    ASSERT_EQ(3u, run.dwExitCode);
    const std::vector<std::string> expected = {
        "Load " VELTSIM_PROCESSOR " stdcall SquirrowInfo.exe",
        "CreateApi com 0",
        "Initialize 0",
        "FindDevice 0 0 -1 -> 0 1",
        "CreateDevice 1 -> 0",
        "GetProperty 1 0x010000E3 2 -> 0 2",
        "GetProperty 1 0x010000E3 10 -> 0 180093714",
        "ReleaseDevice 1",
        "FindDevice 0 0 1 -> 1 1",
        "ReleaseApi",
    };
    EXPECT_EQ(expected, run.calls);
}

// The compare list buffer holds 259 characters: a list of that length still works to its
// last character; a longer one is refused like any other bad list, before the vendor API is
// touched, rather than cut short (which could turn a mismatch into a match).
TEST_F(SquirrowInfoExe, CompareListUpTo259Characters)
{
    std::wstring strList259 = std::wstring(259 - 8, L';') + L",1194684";
    ASSERT_EQ(259u, strList259.size());
    ChildRun run = RunSquirrowInfoExe(ONE_DEVICE, L"/I " + strList259);
    EXPECT_EQ(0u, run.dwExitCode);
    EXPECT_EQ("", run.strOutput);

    std::wstring strList260 = L";" + strList259;
    run = RunSquirrowInfoExe(ONE_DEVICE, L"/I " + strList260);
    EXPECT_EQ(2u, run.dwExitCode);
    EXPECT_EQ(std::string(c_szUsage), run.strOutput);
    EXPECT_TRUE(run.calls.empty()) << Joined(run.calls);

    // Cutting this one at 259 characters would leave "...,1194684" and match.
    std::wstring strLongMismatch = std::wstring(259 - 8, L';') + L",11946840";
    run = RunSquirrowInfoExe(ONE_DEVICE, L"/I " + strLongMismatch);
    EXPECT_EQ(2u, run.dwExitCode);
}

// Standard output that refuses writes (a closed pipe, a full disk): a query whose line did not
// get out is no answer, and says so with its own failure code instead of 3. The other codes
// are answers in themselves and stay: a compare writes nothing, a failure's text is a courtesy.
TEST_F(SquirrowInfoExe, OutputThatCannotBeWritten)
{
    const struct {
        const char* pszName;
        const char* pszScenario;
        const wchar_t* pszArgs;
        DWORD dwExitCode;
    } cases[] = {
        {"query", ONE_DEVICE, L"/Q", 5},
        {"query_two_devices", TWO_DEVICES, L"/Q", 5},
        {"compare_same", ONE_DEVICE, L"/I 1194684", 0},
        {"query_no_device", "[api]\r\ndevices=0\r\n", L"/Q", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ChildRun run = RunSquirrowInfoExe(c.pszScenario, c.pszArgs, false, true);
        ASSERT_TRUE(run.bStarted);
        EXPECT_EQ(c.dwExitCode, run.dwExitCode);
    }
}

// Without a scenario the substitute plays the touchpad at the build this package replaces.
TEST_F(SquirrowInfoExe, DefaultSimulatedTouchpad)
{
    ChildRun run = RunSquirrowInfoExe("", BUILD_WIDE("/I " BUILD_TEXT(BUILD_OLD_SQUIRROW_ID)), true);
    EXPECT_EQ(0u, run.dwExitCode);
    EXPECT_EQ("", run.strOutput);
}

// A reflash between two runs rewrites the scenario file; the next run reads the new build.
TEST_F(SquirrowInfoExe, ReadsTheScenarioAgainOnEveryRun)
{
    CScenarioFolder folder;
    std::wstring strIni = folder.File(L"scenario.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(L"device0", L"build", BUILD_WIDE(BUILD_TEXT(BUILD_OLD_RAW_BUILD)), strIni.c_str()));
    EXPECT_EQ(0u, RunWithScenarioFile(strIni, BUILD_WIDE("/I " BUILD_TEXT(BUILD_OLD_SQUIRROW_ID))).dwExitCode);
    ASSERT_TRUE(WritePrivateProfileStringW(L"device0", L"build", BUILD_WIDE(BUILD_TEXT(BUILD_NEW_RAW_BUILD)), strIni.c_str()));
    EXPECT_EQ(1u, RunWithScenarioFile(strIni, BUILD_WIDE("/I " BUILD_TEXT(BUILD_OLD_SQUIRROW_ID))).dwExitCode);
    EXPECT_EQ("Squirrow ID: " BUILD_TEXT(BUILD_NEW_SQUIRROW_ID) "\r\n", RunWithScenarioFile(strIni, L"/Q").strOutput);
}

}  // namespace
