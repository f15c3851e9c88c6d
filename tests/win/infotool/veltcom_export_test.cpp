// The substitute VeltCom.dll as the updater's touchpad checks use it: loaded by name from the
// build, VeltCreateAPI, the two touchpad searches, CreateDevice, Select and the disabled flag.
// And the line with which each load of it opens each call log.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "squirrowinfo_child.h"
#include "velt_api.h"
#include "veltsim_scenario.h"

namespace {

struct TouchpadCase
{
    const char* pszName;
    const char* pszScenario;
    LONG lSmbusFound;      // FindDevice(2, 2) result
    LONG lTouchpadFound;   // FindDevice(0, 2) result
    LONG lHandle;          // handle after the second search
    LONG lCreate;          // CreateDevice result
    LONG lRead;            // GetProperty(VELT_PROP_TOUCHPAD_DISABLED) result
    LONG lDisabled;        // value read
};

void PrintTo(const TouchpadCase& c, std::ostream* os)
{
    *os << c.pszName;
}

const TouchpadCase c_touchpadCases[] = {
    {"Enabled", "[device0]\r\nbuild=1\r\n", 1, 0, 1, 0, 0, 0},
    {"SmbusDriverDisabled", "[device0]\r\nsmbus=1\r\n", 0, 0, 1, 0, 0, 0},
    {"TouchpadNotListed", "[device0]\r\ntouchpad=0\r\n", 1, 1, 0, 1, 1, 0},
    {"TouchpadIsSecondDevice", "[device0]\r\ntouchpad=0\r\n[device1]\r\ndisabled=1\r\n", 1, 0, 2, 0, 0, 1},
    {"SwitchedOff", "[device0]\r\ndisabled=1\r\n", 1, 0, 1, 0, 0, 1},
    {"ReadFails", "[device0]\r\ndisabled_fails=1\r\n", 1, 0, 1, 0, E_FAIL, 0},
    {"CreateFails", "[device0]\r\ncreate_fails=1\r\n", 1, 0, 1, E_FAIL, 1, 0},
    {"NothingFound", "[device0]\r\nsmbus=1\r\n[api]\r\nfind_fails=1\r\n", 1, 1, 0, 1, 1, 0},
};

class VeltComExport : public ::testing::TestWithParam<TouchpadCase>
{
};

TEST_P(VeltComExport, TouchpadChecks)
{
    const TouchpadCase& c = GetParam();
    CScenarioFolder folder;
    std::wstring strIni = folder.File(L"scenario.ini");
    {
        std::ofstream ini(std::string(strIni.begin(), strIni.end()), std::ios::binary);
        ini << c.pszScenario;
    }
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, strIni.c_str());

    HMODULE hLib = LoadLibraryW(WinePathOf(VELTCOM_DLL).c_str());
    ASSERT_NE(nullptr, hLib);
    auto pfnCreate = (PFN_VeltCreateAPI)(void*)GetProcAddress(hLib, VELT_CREATE_API_NAME);
    ASSERT_NE(nullptr, pfnCreate);
    VeltApi* pApi = nullptr;
    ASSERT_EQ(0, pfnCreate(&pApi));
    ASSERT_NE(nullptr, pApi);

    LONG lHandle = 0;
    EXPECT_EQ(c.lSmbusFound, pApi->FindDevice(VELT_CONNECTION_SMBUS, VELT_DEVICE_TOUCHPAD, &lHandle) == 0 ? 0 : 1);
    lHandle = 0;   // as if the first search found nothing and left the handle
    EXPECT_EQ(c.lTouchpadFound, pApi->FindDevice(VELT_CONNECTION_DEFAULT, VELT_DEVICE_TOUCHPAD, &lHandle) == 0 ? 0 : 1);
    EXPECT_EQ(c.lHandle, lHandle);
    if (c.lTouchpadFound == 0) {
        VeltDevice* pDevice = nullptr;
        LONG lCreate = pApi->CreateDevice(lHandle, &pDevice);
        EXPECT_EQ(c.lCreate, lCreate);
        if (lCreate == 0) {
            EXPECT_EQ(0, pDevice->Select(lHandle));
            LONG lValue = 0;
            EXPECT_EQ(c.lRead, pDevice->GetProperty(VELT_PROP_TOUCHPAD_DISABLED, &lValue));
            EXPECT_EQ(c.lDisabled, lValue);
            pDevice->Release();
        }
    }
    pApi->Release();
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, nullptr);
    FreeLibrary(hLib);
}

INSTANTIATE_TEST_SUITE_P(Table, VeltComExport, ::testing::ValuesIn(c_touchpadCases),
                         [](const ::testing::TestParamInfo<TouchpadCase>& info) { return std::string(info.param.pszName); });

TEST(VeltComExportFaults, CreationFails)
{
    CScenarioFolder folder;
    std::wstring strIni = folder.File(L"scenario.ini");
    WritePrivateProfileStringW(L"api", L"create_fails", L"1", strIni.c_str());
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, strIni.c_str());
    HMODULE hLib = LoadLibraryW(WinePathOf(VELTCOM_DLL).c_str());
    ASSERT_NE(nullptr, hLib);
    auto pfnCreate = (PFN_VeltCreateAPI)(void*)GetProcAddress(hLib, VELT_CREATE_API_NAME);
    ASSERT_NE(nullptr, pfnCreate);
    VeltApi* pApi = nullptr;
    EXPECT_NE(0, pfnCreate(&pApi));
    EXPECT_EQ(nullptr, pApi);
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, nullptr);
    FreeLibrary(hLib);
}

// Whole runs tell from the load line which build ran in which program, so it must open every
// log each load writes to: again after a reload, and in a log that a scenario names later.
TEST(VeltComLoadLine, OpensEachLogOfEachLoad)
{
    CScenarioFolder folder;
    std::wstring strIni = folder.File(L"scenario.ini");
    std::wstring strFirstLog = folder.File(L"first.log");
    std::wstring strSecondLog = folder.File(L"second.log");
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, strIni.c_str());
    auto createAndRelease = [](HMODULE hLib) {
        auto pfnCreate = (PFN_VeltCreateAPI)(void*)GetProcAddress(hLib, VELT_CREATE_API_NAME);
        VeltApi* pApi = nullptr;
        if (pfnCreate != nullptr && pfnCreate(&pApi) == 0 && pApi != nullptr)
            pApi->Release();
    };

    WritePrivateProfileStringW(L"api", L"log", strFirstLog.c_str(), strIni.c_str());
    HMODULE hLib = LoadLibraryW(WinePathOf(VELTCOM_DLL).c_str());
    ASSERT_NE(nullptr, hLib);
    createAndRelease(hLib);
    createAndRelease(hLib);
    WritePrivateProfileStringW(L"api", L"log", strSecondLog.c_str(), strIni.c_str());
    createAndRelease(hLib);
    FreeLibrary(hLib);
    WritePrivateProfileStringW(L"api", L"log", strFirstLog.c_str(), strIni.c_str());
    hLib = LoadLibraryW(WinePathOf(VELTCOM_DLL).c_str());
    ASSERT_NE(nullptr, hLib);
    createAndRelease(hLib);
    FreeLibrary(hLib);
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, nullptr);

    const std::string strLoad = "Load " VELTSIM_PROCESSOR " stdcall squirrowinfo_test.exe";
    const std::vector<std::string> first = { strLoad, "CreateApi export 0", "ReleaseApi", "CreateApi export 0",
                                             "ReleaseApi", strLoad, "CreateApi export 0", "ReleaseApi" };
    const std::vector<std::string> second = { strLoad, "CreateApi export 0", "ReleaseApi" };
    EXPECT_EQ(first, ReadLogLines(strFirstLog));
    EXPECT_EQ(second, ReadLogLines(strSecondLog));
}

}  // namespace
