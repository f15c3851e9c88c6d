// TapCheck's run: the updater's checks in the updater's order, each of them run and reported
// whatever the ones before answered, then the firmware build, then the verdict.
#include "tapcheck.h"

#include <objbase.h>
#include <strsafe.h>

#include "checks.h"
#include "firmware_read.h"
#include "leftover_read.h"
#include "misc_common.h"
#include "report_output.h"
#include "update_running.h"
#include "resource.h"

namespace {

// Loaded strings of the string table are at most this long (as the updater loads them).
#define MESSAGE_CCH 256
#define LINE_CCH    (MESSAGE_CCH + CHECK_READING_CCH + 64)

const WCHAR c_szUsage[] =
    L"TapCheck.exe: タッチパッド ファームウェア アップデートがこのPCで実行できるかを確認します。何も変更しません。\r\n"
    L"TapCheck.exe: checks whether the touchpad firmware update can run on this PC. It changes nothing.\r\n"
    L"\r\n"
    L"使い方 / Usage: TapCheck.exe [/?]\r\n"
    L"\r\n"
    L"確認ごとに1行 (名前 | OK またはメッセージ番号と文 | 読み取った値)、最後に判定を表示します。\r\n"
    L"One line per check (name | OK or the message id and text | what was read), then the verdict.\r\n"
    L"\r\n"
    L"終了コード / Exit code:\r\n"
    L"  0        アップデートのお知らせ画面が表示されます / the update notice would be shown\r\n"
    L"  1        レポートを書き込めませんでした / the report could not be written\r\n"
    L"  2        不明な引数 / unknown argument\r\n"
    L"  3        アップデートは既にこのセッションで実行中です (何も表示されません) / the updater already runs in this session (it would show nothing)\r\n"
    L"  133-148  アップデートが最初に表示するメッセージの番号 / id of the first message the updater would show\r\n";

const WCHAR c_szNotice[] = L"notice: アップデートのお知らせ画面が表示されます / the update notice would be shown";
const WCHAR c_szSilent[] =
    L"none: アップデートは既に実行中で、何も表示せずに終了します / the updater already runs here and would end without a word";

// The report's lines, in order, and the first refusal among them.
class CReport
{
public:
    CReport(HINSTANCE hInstance, CReportOutput& output)
        : _hInstance(hInstance), _output(output), _uFirst(0), _bSilent(FALSE)
    {
    }

    // The updater runs in this session: a second start ends before anything else.
    void AddSilentEnd(LPCWSTR pszName, const CheckReading& reading)
    {
        _bSilent = TRUE;
        AddFinding(pszName, c_szSilent, reading);
    }

    // A check that ran: OK, or the message the updater would show for it.
    void AddCheck(LPCWSTR pszName, UINT uOutcome, const CheckReading& reading)
    {
        WCHAR szResult[MESSAGE_CCH + 16];
        if (uOutcome == 0) {
            StringCchCopyW(szResult, ARRAYSIZE(szResult), L"OK");
        } else {
            _FormatMessage(uOutcome, szResult, ARRAYSIZE(szResult));
            if (_uFirst == 0)
                _uFirst = uOutcome;
        }
        _WriteLine(pszName, szResult, reading.szText[0] != L'\0' ? reading.szText : L"-");
    }

    // A line that tells but refuses nothing.
    void AddFinding(LPCWSTR pszName, LPCWSTR pszResult, const CheckReading& reading)
    {
        _WriteLine(pszName, pszResult, reading.szText[0] != L'\0' ? reading.szText : L"-");
    }

    // A check that needs what an earlier one could not get.
    void AddNotChecked(LPCWSTR pszName, LPCWSTR pszReason)
    {
        WCHAR szResult[CHECK_READING_CCH];
        StringCchPrintfW(szResult, ARRAYSIZE(szResult), L"not checked: %ls", pszReason);
        _WriteLine(pszName, szResult, L"-");
    }

    // The last line: what the updater would do. Returns the exit code.
    int AddVerdict()
    {
        WCHAR szLine[LINE_CCH];
        if (_bSilent) {
            StringCchPrintfW(szLine, ARRAYSIZE(szLine), L"%-10ls| %ls", L"verdict", c_szSilent);
            _output.WriteLine(szLine);
            return TAPCHECK_EXIT_SILENT;
        }
        if (_uFirst == 0) {
            StringCchPrintfW(szLine, ARRAYSIZE(szLine), L"%-10ls| %ls", L"verdict", c_szNotice);
        } else {
            WCHAR szMessage[MESSAGE_CCH + 16];
            _FormatMessage(_uFirst, szMessage, ARRAYSIZE(szMessage));
            StringCchPrintfW(szLine, ARRAYSIZE(szLine), L"%-10ls| %ls%ls", L"verdict", szMessage,
                             _uFirst == IDS_INFO_UPDATE_NOT_NEEDED ? L" (update not needed)" : L"");
        }
        _output.WriteLine(szLine);
        return (int)_uFirst;
    }

private:
    CReport(const CReport&);
    CReport& operator=(const CReport&);

    // "136 この機種はサポートしていません。": the id and the updater's own text, on one line.
    void _FormatMessage(UINT uId, LPWSTR pszOut, size_t cchOut)
    {
        WCHAR szText[MESSAGE_CCH];
        ZeroMemory(szText, sizeof(szText));
        if (LoadStringW(_hInstance, uId, szText, MESSAGE_CCH) <= 0)
            szText[0] = L'\0';
        // The driver message has an empty line between its sentences; here they share a line.
        WCHAR* pszTo = szText;
        for (const WCHAR* pszFrom = szText; *pszFrom != L'\0'; ++pszFrom) {
            if (*pszFrom == L'\n') {
                if (pszTo == szText || pszTo[-1] != L' ')
                    *pszTo++ = L' ';
            } else if (*pszFrom != L'\r') {
                *pszTo++ = *pszFrom;
            }
        }
        *pszTo = L'\0';
        StringCchPrintfW(pszOut, cchOut, L"%u %ls", uId, szText);
    }

    void _WriteLine(LPCWSTR pszName, LPCWSTR pszResult, LPCWSTR pszRead)
    {
        WCHAR szLine[LINE_CCH];
        StringCchPrintfW(szLine, ARRAYSIZE(szLine), L"%-10ls| %ls | %ls", pszName, pszResult, pszRead);
        _output.WriteLine(szLine);
    }

    HINSTANCE _hInstance;
    CReportOutput& _output;
    UINT _uFirst;
    BOOL _bSilent;
};

// The updater's checks, in its order. The driver channel lives only as long as these checks:
// its destructor ends the session and closes the device before anything else happens.
void RunChecks(CReport& report, BOOL* pbTouchpadNotListed)
{
    const WCHAR c_szNeedsSession[] = L"needs the driver session (see driver)";
    MiscCommon::CMiscCommon misc;
    CheckReading reading;

    ZeroMemory(&reading, sizeof(reading));
    UINT uDriver = CheckDriverAccess(misc, &reading);
    report.AddCheck(L"driver", uDriver, reading);

    if (uDriver != 0) {
        report.AddNotChecked(L"model", c_szNeedsSession);
    } else {
        ZeroMemory(&reading, sizeof(reading));
        report.AddCheck(L"model", CheckModel(misc, &reading), reading);
    }

    ZeroMemory(&reading, sizeof(reading));
    report.AddCheck(L"windows", CheckOsVersion(&reading), reading);

    ZeroMemory(&reading, sizeof(reading));
    report.AddCheck(L"elevation", CheckElevation(&reading), reading);

    if (uDriver != 0) {
        report.AddNotChecked(L"flat pad", c_szNeedsSession);
    } else {
        ZeroMemory(&reading, sizeof(reading));
        report.AddCheck(L"flat pad", CheckFlatPadSetting(misc, &reading), reading);
    }

    ZeroMemory(&reading, sizeof(reading));
    report.AddCheck(L"touchpad", CheckTouchpad(pbTouchpadNotListed, &reading), reading);

    if (uDriver != 0) {
        report.AddNotChecked(L"battery", c_szNeedsSession);
    } else {
        ZeroMemory(&reading, sizeof(reading));
        report.AddCheck(L"battery", CheckBattery(misc, &reading), reading);
    }

    ZeroMemory(&reading, sizeof(reading));
    report.AddCheck(L"AC power", CheckAcPower(&reading), reading);
}

BOOL IsHelpSwitch(LPCWSTR pszArg)
{
    return (pszArg[0] == L'/' || pszArg[0] == L'-') && pszArg[1] == L'?' && pszArg[2] == L'\0';
}

}  // namespace

int RunTapCheck(HINSTANCE hInstance, int argc, WCHAR** argv)
{
    CReportOutput output;
    output.Open();
    if (argc > 1) {
        if (!output.Write(c_szUsage))
            return TAPCHECK_EXIT_NOT_WRITTEN;
        return (argc == 2 && argv[1] != NULL && IsHelpSwitch(argv[1])) ? 0 : TAPCHECK_EXIT_USAGE;
    }

    // The checks run in the apartment that the updater gives them.
    HRESULT hrCom = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    CReport report(hInstance, output);
    CheckReading reading;
    WCHAR szOwnFolder[MAX_PATH] = {};

    // While the updater or a reflash tool of ours runs, nothing that the update uses is touched:
    // no driver session, no vendor library, nothing staged or run.
    ZeroMemory(&reading, sizeof(reading));
    UINT uUpdate = 0;
    int nUpdate = ReadRunningUpdate(&uUpdate, &reading);
    if (nUpdate == UPDATE_SAME_SESSION)
        report.AddSilentEnd(L"update", reading);
    else
        report.AddCheck(L"update", uUpdate, reading);

    if (nUpdate == UPDATE_NONE) {
        BOOL bTouchpadNotListed = FALSE;
        RunChecks(report, &bTouchpadNotListed);

        // The updater would stage here and run its firmware ID tool: so does the report, with
        // that one tool, after the driver session has ended.
        ZeroMemory(&reading, sizeof(reading));
        report.AddCheck(L"firmware",
                        ReadFirmwareVerdict(hInstance, bTouchpadNotListed, &reading, szOwnFolder, ARRAYSIZE(szOwnFolder)),
                        reading);
    }

    // What earlier runs left: the updater removes it at its start, whatever the checks say.
    ZeroMemory(&reading, sizeof(reading));
    BOOL bSearched = TRUE;
    UINT cLeftovers = ReadStagingLeftovers(szOwnFolder, &reading, &bSearched);
    WCHAR szFound[32];
    StringCchPrintfW(szFound, ARRAYSIZE(szFound), L"%u found", cLeftovers);
    report.AddFinding(L"leftovers", !bSearched ? L"not searched" : cLeftovers == 0 ? L"OK" : szFound, reading);

    int nExitCode = report.AddVerdict();
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    // A verdict whose report has lines missing is no verdict to go by.
    return output.Failed() ? TAPCHECK_EXIT_NOT_WRITTEN : nExitCode;
}
