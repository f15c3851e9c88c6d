/*
 * Reads the firmware build on a worker thread, so that a vendor call that hangs can be given up on
 * after a time limit. The worker leaves its findings in one static record, which the waiting
 * caller reads only once the thread has ended. The compare answer then stands in for a tool's exit
 * code, and PreCheckOutcome turns it, or the failed or timed-out wait, into the verdict.
 */
#include "firmware_read.h"

#include <strsafe.h>

#include "handle_owner.h"
#include "process_runner.h"
#include "squirrow_id.h"
#include "squirrow_info.h"
#include "version_precheck.h"

namespace {

// What the reading thread found. Static: a thread that is given up on may still write here
// after the wait has ended.
struct FirmwareAnswer {
    LONG lQuery;                  // ReadSquirrowId's answer
    int nCompare;                 // what "/I <the replaced build>" answers
    WCHAR szIds[64];              // the IDs read, joined by ";"
};
FirmwareAnswer s_answer;

DWORD WINAPI ReadFirmwareThread(LPVOID pParameter)
{
    FirmwareAnswer* pAnswer = (FirmwareAnswer*)pParameter;
    pAnswer->lQuery = ReadSquirrowId();
    pAnswer->nCompare = CompareSquirrowIds(pAnswer->lQuery, PRECHECK_COMPARE_LIST);
    // A list of IDs longer than 63 characters is cut to fit and still terminated. The copy lets
    // the waiter describe the answer from the record alone.
    StringCchCopyW(pAnswer->szIds, ARRAYSIZE(pAnswer->szIds), g_strSquirrowId.GetString());
    return 0;
}

void DescribeAnswer(const FirmwareAnswer& answer, CheckReading* pReading)
{
    switch (answer.nCompare) {
    case SI_EXIT_SAME:
        SetCheckReading(pReading, L"build %ls: the build this package replaces", answer.szIds);
        break;
    case SI_EXIT_DIFFERENT:
        SetCheckReading(pReading, L"build %ls; this package replaces only %ls", answer.szIds, PRECHECK_COMPARE_LIST);
        break;
    case SI_EXIT_NO_DEVICE:
        SetCheckReading(pReading, L"no touchpad device (answer %d)", answer.nCompare);
        break;
    case SI_EXIT_NO_ID:
        SetCheckReading(pReading, L"devices found, none with a firmware build (answer %d)", answer.nCompare);
        break;
    case SI_EXIT_NO_LIBRARY:
        SetCheckReading(pReading, L"vendor API object not created (answer %d)", answer.nCompare);
        break;
    case SI_EXIT_INIT_FAILED:
        SetCheckReading(pReading, L"vendor API did not initialise (answer %d)", answer.nCompare);
        break;
    // An answer without a case of its own is still reported, by its bare number.
    default:
        SetCheckReading(pReading, L"answer %d", answer.nCompare);
        break;
    }
}

}  // namespace

UINT ReadFirmwareVerdict(BOOL bTouchpadNotListed, CheckReading* pReading, BOOL* pbAbandoned)
{
    *pbAbandoned = FALSE;
    DWORD dwTimeoutMs = bTouchpadNotListed ? PRECHECK_NOT_LISTED_TIMEOUT_MS : PRECHECK_TIMEOUT_MS;
    // Stays RUN_FAILED when the thread can't be created or the wait itself fails, so neither
    // passes for an answer.
    DWORD dwRunResult = RUN_FAILED;
    DWORD dwExitCode = 0;

    ZeroMemory(&s_answer, sizeof(s_answer));
    // Closing the handle on return does not stop the thread: after a timeout it runs on, which is
    // why its record can't live on this stack.
    CHandleOwner thread(CreateThread(NULL, 0, ReadFirmwareThread, &s_answer, 0, NULL));
    if (thread.Get() == NULL) {
        SetCheckReading(pReading, L"not read: no thread for the reading (error %lu)", GetLastError());
    } else {
        DWORD dwWait = WaitForSingleObject(thread.Get(), dwTimeoutMs);
        if (dwWait == WAIT_OBJECT_0) {
            // Zero marks a run that finished; the compare answer, such as SI_EXIT_SAME, then goes
            // on as its exit code.
            dwRunResult = 0;
            dwExitCode = (DWORD)s_answer.nCompare;
            DescribeAnswer(s_answer, pReading);
        } else if (dwWait == WAIT_TIMEOUT) {
            dwRunResult = RUN_TIMEOUT;
            *pbAbandoned = TRUE;
            SetCheckReading(pReading, L"no answer within %lu ms%ls", dwTimeoutMs,
                            bTouchpadNotListed ? L": counts as no touchpad, as no touchpad is listed" : L"");
        } else {
            *pbAbandoned = TRUE;
            SetCheckReading(pReading, L"not read: the wait failed (error %lu)", GetLastError());
        }
    }
    return (UINT)PreCheckOutcome(dwRunResult, dwExitCode, bTouchpadNotListed);
}
