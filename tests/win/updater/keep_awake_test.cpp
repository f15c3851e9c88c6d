// What the run asks of Windows before its window opens, read back from Windows itself:
// SetThreadExecutionState returns the state that it replaces, and GetProcessShutdownParameters
// gives the shutdown order of the process.
#include <gtest/gtest.h>

#include <windows.h>

#include "keep_awake.h"

namespace {

TEST(KeepAwake, SystemAndDisplayStayAwakeAndTheProgramHearsOfAShutdownFirst)
{
    DWORD dwLevelBefore = 0, dwFlagsBefore = 0;
    ASSERT_TRUE(GetProcessShutdownParameters(&dwLevelBefore, &dwFlagsBefore));

    KeepAwake();

    // ES_CONTINUOUS alone puts the thread back to the ordinary state and hands back the one
    // that KeepAwake left: it lasts (continuous) and holds both the system and the display.
    const EXECUTION_STATE esSet = SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_EQ((EXECUTION_STATE)(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED), esSet)
        << "execution state 0x" << std::hex << esSet;
    DWORD dwLevel = 0, dwFlags = 0xFFFFFFFF;
    ASSERT_TRUE(GetProcessShutdownParameters(&dwLevel, &dwFlags));
    EXPECT_EQ(0x3FFu, dwLevel) << "the program is not asked first at a shutdown";
    EXPECT_EQ(0u, dwFlags);

    SetProcessShutdownParameters(dwLevelBefore, dwFlagsBefore);
}

}  // namespace
