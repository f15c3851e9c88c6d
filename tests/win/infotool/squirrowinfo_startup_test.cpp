// The start-up failures of SquirrowInfo (no module handle, the framework initialisation
// refusing), which no outside condition can bring about in a child process: driven in-process
// through the program's own routine, with standard output caught in a pipe.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "squirrow_info.h"

namespace {

struct StartupCase
{
    const char* pszName;
    bool bModule;
    bool bCommandLine;
    const char* pszOutput;
};

const StartupCase c_startupCases[] = {
    {"NoModuleHandle", false, true, "Fatal Error: GetModuleHandle failed\n"},
    {"FrameworkInitFails", true, false, "Fatal Error: MFC initialization failed\n"},
};

void PrintTo(const StartupCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class SquirrowInfoStartup : public ::testing::TestWithParam<StartupCase>
{
};

TEST_P(SquirrowInfoStartup, PrintsFatalErrorAndExits4)
{
    const StartupCase& c = GetParam();
    HANDLE hRead = nullptr, hWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&hRead, &hWrite, nullptr, 0));
    HANDLE hOldOut = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, hWrite);

    // A query argument: had start-up gone on, the program would reach the vendor library.
    wchar_t szProgram[] = L"SquirrowInfo.exe";
    wchar_t szQuery[] = L"/Q";
    wchar_t* argv[] = { szProgram, szQuery, nullptr };
    int nExit = RunSquirrowInfo(c.bModule ? GetModuleHandleW(nullptr) : nullptr,
                                c.bCommandLine ? L"SquirrowInfo.exe /Q" : nullptr, 2, argv);

    SetStdHandle(STD_OUTPUT_HANDLE, hOldOut);
    CloseHandle(hWrite);
    std::string strOutput;
    char buf[512];
    DWORD cb = 0;
    while (ReadFile(hRead, buf, sizeof(buf), &cb, nullptr) && cb > 0)
        strOutput.append(buf, cb);
    CloseHandle(hRead);

    EXPECT_EQ(SI_EXIT_FATAL, nExit);
    EXPECT_EQ(std::string(c.pszOutput), strOutput);
}

INSTANTIATE_TEST_SUITE_P(Table, SquirrowInfoStartup, ::testing::ValuesIn(c_startupCases),
                         [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.pszName); });

}  // namespace
