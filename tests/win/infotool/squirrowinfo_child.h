// Running the built SquirrowInfo.exe in a child process with a scenario of its own for the
// substitute VeltCom.dll, and reading back what the library was asked.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ChildRun
{
    DWORD dwExitCode = 0xFFFFFFFF;
    std::string strOutput;            // standard output, byte for byte
    std::vector<std::string> calls;   // the substitute's call log, one entry per call
    bool bStarted = false;
};

// A folder of the test's own under the temporary folder, removed again by the destructor.
class CScenarioFolder
{
public:
    CScenarioFolder();
    ~CScenarioFolder();
    const std::wstring& Path() const { return _strPath; }
    std::wstring File(const wchar_t* pszName) const { return _strPath + pszName; }

private:
    std::wstring _strPath;   // ends with a backslash
};

// A Unix path of the build (as CMake knows it) as the Windows path Wine maps it to.
std::wstring WinePathOf(const char* pszUnixPath);

// The lines of a call log, without their line ends; none when the file does not exist.
std::vector<std::string> ReadLogLines(const std::wstring& strPath);

// Writes the scenario text into a fresh folder, adds "[api] log=" so the calls are recorded,
// and runs SquirrowInfo.exe with the given arguments. With bNoScenario the child gets no
// VELTSIM_SCENARIO at all.
ChildRun RunSquirrowInfoExe(const std::string& strScenario, const std::wstring& strArgs, bool bNoScenario = false,
                            bool bRefusedOutput = false);

// Runs SquirrowInfo.exe with VELTSIM_SCENARIO naming an existing scenario file (empty: none).
// With bRefusedOutput its standard output is a handle that refuses every write (opened for
// reading only), as a closed pipe or a full disk would; strOutput stays empty then.
ChildRun RunWithScenarioFile(const std::wstring& strIni, const std::wstring& strArgs, bool bRefusedOutput = false);

// Empty when the VeltCom.dll registered in the prefix is the one just built; otherwise why not.
std::string CheckRegisteredVeltCom();
