#include "squirrowinfo_child.h"

#include <fstream>
#include <sstream>

#include "velt_api.h"
#include "veltsim_scenario.h"

// An absolute path gains the Z: drive, so "/opt/a.exe" becomes "Z:\opt\a.exe"; a relative one only
// has its slashes turned.
std::wstring WinePathOf(const char* pszUnixPath)
{
    std::wstring str;
    if (pszUnixPath[0] == '/')
        str = L"Z:";
    // The cast through unsigned char keeps a byte such as 0xC3 at 0x00C3; a signed char would
    // widen to 0xFFC3.
    for (const char* p = pszUnixPath; *p != '\0'; ++p)
        str += (*p == '/') ? L'\\' : (wchar_t)(unsigned char)*p;
    return str;
}

CScenarioFolder::CScenarioFolder()
{
    // Process id plus this counter keeps folder names apart, both between objects and between test
    // processes running at once.
    static LONG s_nNext = 0;
    wchar_t szTemp[MAX_PATH];
    GetTempPathW(MAX_PATH, szTemp);
    _strPath = std::wstring(szTemp) + L"squirrowinfo_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(InterlockedIncrement(&s_nNext)) + L"\\";
    CreateDirectoryW(_strPath.c_str(), nullptr);
}

// RemoveDirectoryW takes only an empty folder, so the files go first and the search handle is
// closed before the removal.
CScenarioFolder::~CScenarioFolder()
{
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((_strPath + L"*").c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((_strPath + fd.cFileName).c_str());
        } while (FindNextFileW(hFind, &fd));
        FindClose(hFind);
    }
    RemoveDirectoryW(_strPath.c_str());
}

// Keeps the low byte of each character, so the text must be ASCII to come through unchanged.
static std::string Narrow(const std::wstring& str)
{
    std::string out;
    for (wchar_t ch : str)
        out += (char)ch;
    return out;
}

static bool ReadWholeFile(const std::wstring& strPath, std::string* pstrData)
{
    // Sharing for writing lets the file be read even while another process still has it open to
    // write.
    HANDLE hFile = CreateFileW(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    pstrData->clear();
    char buf[4096];
    DWORD cb = 0;
    while (ReadFile(hFile, buf, sizeof(buf), &cb, nullptr) && cb > 0)
        pstrData->append(buf, cb);
    CloseHandle(hFile);
    return true;
}

// A log that cannot be opened gives an empty list, the same as a log without calls.
std::vector<std::string> ReadLogLines(const std::wstring& strPath)
{
    std::vector<std::string> lines;
    std::string strData;
    if (ReadWholeFile(strPath, &strData)) {
        std::istringstream stream(strData);
        std::string line;
        while (std::getline(stream, line))
            lines.push_back(line);
    }
    return lines;
}

ChildRun RunWithScenarioFile(const std::wstring& strIni, const std::wstring& strArgs, bool bRefusedOutput)
{
    ChildRun run;
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, strIni.empty() ? nullptr : strIni.c_str());

    SECURITY_ATTRIBUTES sa = { sizeof(sa), nullptr, TRUE };
    HANDLE hRead = nullptr, hWrite = nullptr;
    if (!CreatePipe(&hRead, &hWrite, &sa, 0))
        return run;
    SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE hNul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, 0, nullptr);
    HANDLE hRefusing = bRefusedOutput ? CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                                    OPEN_EXISTING, 0, nullptr)
                                      : INVALID_HANDLE_VALUE;

    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hNul;
    si.hStdOutput = bRefusedOutput ? hRefusing : hWrite;
    si.hStdError = hNul;
    PROCESS_INFORMATION pi = {};
    std::wstring strCmd = L"\"" + WinePathOf(SQUIRROWINFO_EXE) + L"\"";
    if (!strArgs.empty())
        strCmd += L" " + strArgs;
    std::vector<wchar_t> cmd(strCmd.begin(), strCmd.end());
    cmd.push_back(L'\0');
    run.bStarted = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    CloseHandle(hWrite);
    if (hNul != INVALID_HANDLE_VALUE)
        CloseHandle(hNul);
    if (hRefusing != INVALID_HANDLE_VALUE)
        CloseHandle(hRefusing);
    SetEnvironmentVariableW(VELTSIM_SCENARIO_ENV, nullptr);

    if (run.bStarted) {
        char buf[4096];
        DWORD cb = 0;
        while (ReadFile(hRead, buf, sizeof(buf), &cb, nullptr) && cb > 0)
            run.strOutput.append(buf, cb);
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 0xDEAD);
        GetExitCodeProcess(pi.hProcess, &run.dwExitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(hRead);
    return run;
}

ChildRun RunSquirrowInfoExe(const std::string& strScenario, const std::wstring& strArgs, bool bNoScenario,
                            bool bRefusedOutput)
{
    CScenarioFolder folder;
    std::wstring strIni = folder.File(L"scenario.ini");
    std::wstring strLog = folder.File(L"calls.log");
    {
        std::ofstream ini(Narrow(strIni), std::ios::binary);
        ini << strScenario;
    }
    // Added through the profile API so that a scenario's own [api] section stays the only one.
    WritePrivateProfileStringW(L"api", L"log", strLog.c_str(), strIni.c_str());

    ChildRun run = RunWithScenarioFile(bNoScenario ? std::wstring() : strIni, strArgs, bRefusedOutput);
    run.calls = ReadLogLines(strLog);
    return run;
}

// Returns an empty string when both files match byte for byte, otherwise a message saying what to
// do or what is missing.
std::string CheckRegisteredVeltCom()
{
    wchar_t szClsid[40];
    StringFromGUID2(CLSID_VeltApi, szClsid, 40);
    std::wstring strKey = std::wstring(L"CLSID\\") + szClsid + L"\\InprocServer32";
    wchar_t szPath[MAX_PATH] = {};
    // Holds back one character, so the zero-filled buffer stays terminated.
    DWORD cb = sizeof(szPath) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, strKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, szPath, &cb) != ERROR_SUCCESS)
        return "VeltCom.dll is not registered in this Wine prefix: run scripts/make-prefix.sh";
    std::string strRegistered, strBuilt;
    if (!ReadWholeFile(szPath, &strRegistered))
        return "the registered VeltCom.dll (" + Narrow(szPath) + ") is missing: run scripts/make-prefix.sh";
    if (!ReadWholeFile(WinePathOf(VELTCOM_DLL), &strBuilt))
        return "the built VeltCom.dll is missing";
    if (strRegistered != strBuilt)
        return "the VeltCom.dll registered in the prefix is not the one just built: run scripts/make-prefix.sh";
    return "";
}
