// Starting an outside program hidden in the staging folder and waiting for it: the one runner
// of every child process of the updater and TapCheck.
#pragma once

#include <windows.h>

// Results of RunProcessAndWait; the worker adds its own to the same number space.
#define RUN_FAILED  0xF000u   // not started, no process handle, wait or exit code failed
#define RUN_TIMEOUT 0xF001u   // time-out elapsed or the cancel event came first

// Starts pszFile (a full path) with pszParameters, hidden, with the staging folder g_szWorkDir as
// its working directory and no handle of ours, and waits up to dwTimeoutMs (0: no wait) for it
// or for hCancelEvent (may be NULL). *pdwExitCode is set to all ones on entry and receives the
// child's exit code only when the result is 0.
DWORD RunProcessAndWait(LPCWSTR pszFile, LPCWSTR pszParameters, HANDLE hCancelEvent, DWORD* pdwExitCode,
                        DWORD dwTimeoutMs, BOOL bTerminateOnTimeout);

// What a look at a kept child found.
#define CHILD_ENDED       0   // no such child runs any more: there was none, or it has ended
#define CHILD_RUNNING     1   // the wait timed out
#define CHILD_UNWATCHABLE 2   // the wait on its handle failed: whether it still runs cannot be told

// The owner of the process handle of a child that must not be lost sight of (the reflash tool's
// goes from the runner to the worker, to the window's run state, which the exit path waits on).
// Not a COwner: it also waits, and remembers a child given up on.
class CChildProcess {
public:
    CChildProcess() : _hProcess(NULL), _bGivenUp(FALSE) {}
    ~CChildProcess() { Close(); }

    HANDLE Get() const { return _hProcess; }
    BOOL IsHeld() const { return _hProcess != NULL; }
    // Takes over hProcess (may be NULL), closing the one held before.
    void Attach(HANDLE hProcess);
    // Takes over what other holds, closing the one held before; other is empty afterwards.
    void TakeFrom(CChildProcess& other);
    void Close();
    // The child is taken to hang: it stays held, so that nothing restarts Windows or removes
    // its files while it may run, but later waits only look and no longer wait for it.
    void GiveUp() { _bGivenUp = TRUE; }

    // Waits up to dwTimeoutMs for the child's end: CHILD_*. On CHILD_ENDED the handle has been
    // closed.
    DWORD Wait(DWORD dwTimeoutMs);
    // TRUE when no child runs any more (Wait gave CHILD_ENDED).
    BOOL WaitForEnd(DWORD dwTimeoutMs) { return Wait(dwTimeoutMs) == CHILD_ENDED; }

private:
    CChildProcess(const CChildProcess&);
    CChildProcess& operator=(const CChildProcess&);

    HANDLE _hProcess;
    BOOL _bGivenUp;
};

// What a run may add to RunProcessAndWait's: a working folder of its own, a child that must not
// be lost sight of, the handles its output goes to.
struct RunOptions {
    RunOptions(DWORD dwTimeout, BOOL bTerminate)
        : pszDirectory(NULL), hCancelEvent(NULL), dwTimeoutMs(dwTimeout), bTerminateOnTimeout(bTerminate),
          pStillRunning(NULL), hStdOutput(NULL), hStdError(NULL)
    {
    }

    // The child's working folder; NULL: the staging folder, g_szWorkDir. An empty one would hand
    // the child our own current folder, which may be a downloads folder.
    LPCWSTR pszDirectory;
    HANDLE hCancelEvent;  // may be NULL
    DWORD dwTimeoutMs;
    BOOL bTerminateOnTimeout;
    // When the call returns without having seen the child end (cancelled, timed out, or the
    // wait failed), *pStillRunning takes over its process handle; otherwise it is left empty.
    CChildProcess* pStillRunning;
    // Inheritable handles for the child's standard output and error (NULL: none). These are the
    // only handles the child inherits; given none, it inherits nothing.
    HANDLE hStdOutput;
    HANDLE hStdError;
};

// RunProcessAndWait with the options above.
DWORD RunProcessWithOptions(LPCWSTR pszFile, LPCWSTR pszParameters, const RunOptions& options, DWORD* pdwExitCode);
