// The simulated driver's device: its configuration and record, the device interface, the
// registry value "DriverVersion", opening and closing, and the plain requests (model block,
// end of session). The session and capsule requests are in driver_session.cpp.
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "build_settings.h"
#include "byte_order.h"
#include "driver_internal.h"

namespace SimDriver {
namespace {

#define SIM_NOTEBOOK_ENV_NAME L"TAPVERK_SIM_NOTEBOOK"

const GUID g_guidInterface = BUILD_DRIVER_INTERFACE_GUID_INIT;

// Fake handle values that no Windows call hands out (the token of machine_sim.cpp is 0x7A5E0000).
const ULONG_PTR kSetBase = 0x7D150000;
const ULONG_PTR kKeyBase = 0x7D160000;
// All three kinds of handle draw on one counter: after a reset, a set, a key and a device opened
// in that order get 0x7D150001, 0x7D160002 and 0x7D170003.
const ULONG_PTR kDeviceBase = 0x7D170000;

DriverState g_state;
bool g_bLoaded = false;
WCHAR g_szDevicePath[128];

// Every value here is repeated as the fallback of its key in LoadScenario. Change both together,
// or a scenario file that leaves a key out would behave differently from a plain Reset.
void Defaults()
{
    DriverConfig& c = g_state.config;
    c.bPresent = TRUE;
    c.bClassDevs = TRUE;
    c.bDetailSize = TRUE;
    c.bDetail = TRUE;
    c.bRegKey = TRUE;
    c.strVersion = L"1.0.8.0";
    c.bVersionReadable = TRUE;
    c.bOpen = TRUE;
    c.strModel = "QXTW5N12345J";
    // -1 leaves the length byte as FillModelBlock works it out; 0 or more replaces it.
    c.nModelExtLen = -1;
    c.cbModelReply = 128;
    c.bSession = TRUE;
    c.cbIni1Reply = 160;
    c.cbIni2Reply = 20;
    c.cbIni3Reply = 8;
    c.iBadProofByte = -1;
    c.bOtherAuthKey = FALSE;
    c.bBadConfirm = FALSE;
    c.bTopBitB = FALSE;
    c.abBatteryStatus[0] = 0;
    c.abBatteryStatus[1] = 0;
    c.bFlatPadStatus = 0;
    c.awFlatPadValues[0] = 3;
    c.awFlatPadValues[1] = 0;
    c.awFlatPadValues[2] = 0;
    c.awFlatPadValues[3] = 0;
    c.wFlatPadLength = 0;
    c.cRepeat = 0;
    c.cbCapsuleReply = -1;
    c.nReplyLength = -1;
    c.nReplySize = -1;
    c.strRecordPath.clear();
}

// Emptying the sets makes every handle given out earlier invalid. The counter restarts at 0, so an
// old value can come back as a new handle.
void ResetState()
{
    g_state.requests.clear();
    g_state.sets.clear();
    g_state.keys.clear();
    g_state.devices.clear();
    g_state.cVersionReads = 0;
    SecureZeroMemory(&g_state.session, sizeof(g_state.session));
    g_state.dwNextSessionId = 0x5E55A001;
    g_state.nextHandle = 0;
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    g_state.qwRandom = (uint64_t)li.QuadPart ^ ((uint64_t)GetTickCount() << 32) ^ 0x9E3779B97F4A7C15ull;
    // An xorshift state of zero stays zero, and DriverRandom would answer 0 for ever.
    if (!g_state.qwRandom)
        g_state.qwRandom = 1;
    Defaults();
    const GUID& g = g_guidInterface;
    // Built from the same GUID that the enumeration compares with. CreateFileW accepts this text
    // alone, in any letter case.
    swprintf(g_szDevicePath, sizeof(g_szDevicePath) / sizeof(WCHAR),
             L"\\\\?\\ROOT#SYSTEM#0001#{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)g.Data1,
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
}

void EnsureLoaded()
{
    if (g_bLoaded)
        return;
    WCHAR szPath[MAX_PATH] = {};
    DWORD cch = GetEnvironmentVariableW(SIM_NOTEBOOK_ENV_NAME, szPath, MAX_PATH);
    // GetEnvironmentVariableW answers 0 for an unset or empty variable, and the size it needs when
    // the buffer is too small; both fall back to the defaults. Either branch goes through Reset,
    // which sets g_bLoaded.
    if (cch > 0 && cch < MAX_PATH)
        LoadScenario(szPath);
    else
        Reset();
}

// A missing file or key gives pszDefault, and a value longer than 511 characters is cut. Windows
// looks for a pszIni without a path in its own directory, not in the current one.
std::wstring ReadString(LPCWSTR pszIni, LPCWSTR pszKey, LPCWSTR pszDefault)
{
    WCHAR sz[512];
    GetPrivateProfileStringW(L"driver", pszKey, pszDefault, sz, 512, pszIni);
    return sz;
}

// Base 0 reads "0x10" as 16 and "010" as 8. A value that is no number gives 0, not nDefault.
int ReadInt(LPCWSTR pszIni, LPCWSTR pszKey, int nDefault)
{
    WCHAR szDefault[32];
    swprintf(szDefault, 32, L"%d", nDefault);
    std::wstring str = ReadString(pszIni, pszKey, szDefault);
    return (int)wcstol(str.c_str(), NULL, 0);
}

// A long has 32 bits on Windows, so 64-bit values need their own reader.
LONGLONG ReadInt64(LPCWSTR pszIni, LPCWSTR pszKey, LONGLONG nDefault)
{
    WCHAR szDefault[32];
    swprintf(szDefault, 32, L"%lld", nDefault);
    std::wstring str = ReadString(pszIni, pszKey, szDefault);
    return wcstoll(str.c_str(), NULL, 0);
}

// One byte per UTF-16 unit, so the model keeps its length, by which FillModelBlock lays it out.
std::string Narrow(const std::wstring& str)
{
    std::string out;
    for (size_t i = 0; i < str.size(); i++)
        out += (char)(str[i] < 0x80 ? str[i] : '?');
    return out;
}

// Looks the value up and never follows it, so NULL or a closed handle is simply not found.
BOOL IsOurs(const std::set<ULONG_PTR>& handles, const void* h)
{
    return handles.count((ULONG_PTR)h) != 0;
}

void Fail(DWORD dwError)
{
    SetLastError(dwError);
}

// Puts the first twelve model characters at bytes 40 to 51, the length at 95 and the continuation
// from 96. The default "QXTW5N12345J" leaves 95 zero and repeats its "J" at 96; a 14-character
// model puts its last three at 96 to 98 and 14 at 95.
void FillModelBlock(BYTE* pBlock)
{
    const DriverConfig& c = g_state.config;
    for (int i = 0; i < 128; i++)
        pBlock[i] = (BYTE)(0xA0 ^ (i * 7));  // bytes the updater does not read
    // Cleared after the filler, so that a shorter model ends in zeros and does not run on into
    // filler bytes.
    memset(pBlock + 40, 0, 12);
    pBlock[95] = 0;
    memset(pBlock + 96, 0, 8);
    size_t cch = c.strModel.size();
    // The continuation starts at index 11 and has eight bytes, hence 19; a longer model is cut.
    if (cch > 19)
        cch = 19;
    const char* psz = c.strModel.c_str();
    memcpy(pBlock + 40, psz, cch < 12 ? cch : 12);
    // The continuation repeats the twelfth character, so a forced extended length of 12 reads
    // the same number as the short form.
    if (cch > 11)
        memcpy(pBlock + 96, psz + 11, cch - 11);
    if (cch > 12)
        pBlock[95] = (BYTE)cch;
    // Comes last so that a configured length wins over the computed one, even when it contradicts
    // the text.
    if (c.nModelExtLen >= 0)
        pBlock[95] = (BYTE)c.nModelExtLen;
}

std::string Hex32(DWORD dw)
{
    char sz[16];
    snprintf(sz, sizeof(sz), "0x%08lX", (unsigned long)dw);
    return sz;
}

}  // namespace

// The first use loads the configuration, so callers need no start-up call. The reference stays
// good across Reset and LoadScenario, which refill the same object.
DriverState& State()
{
    EnsureLoaded();
    return g_state;
}

void Reset()
{
    // Set here so that a caller who resets or loads a scenario before the first State() is not
    // overridden later by the environment variable.
    g_bLoaded = true;
    ResetState();
}

void LoadScenario(LPCWSTR pszIni)
{
    // Drops the handles, requests and session of an earlier run too, not just its configuration.
    Reset();
    DriverConfig& c = g_state.config;
    c.bPresent = ReadInt(pszIni, L"present", 1) != 0;
    c.bClassDevs = ReadInt(pszIni, L"classdevs", 1) != 0;
    c.bDetailSize = ReadInt(pszIni, L"detail_size", 1) != 0;
    c.bDetail = ReadInt(pszIni, L"detail", 1) != 0;
    c.bRegKey = ReadInt(pszIni, L"regkey", 1) != 0;
    c.strVersion = ReadString(pszIni, L"version", L"1.0.8.0");
    c.bVersionReadable = ReadInt(pszIni, L"version_readable", 1) != 0;
    c.bOpen = ReadInt(pszIni, L"open", 1) != 0;
    c.strModel = Narrow(ReadString(pszIni, L"model", L"QXTW5N12345J"));
    c.nModelExtLen = ReadInt(pszIni, L"model_extlen", -1);
    c.cbModelReply = (DWORD)ReadInt(pszIni, L"model_reply", 128);
    c.bSession = ReadInt(pszIni, L"session", 1) != 0;
    c.cbIni1Reply = (DWORD)ReadInt(pszIni, L"ini1_reply", 160);
    c.cbIni2Reply = (DWORD)ReadInt(pszIni, L"ini2_reply", 20);
    c.cbIni3Reply = (DWORD)ReadInt(pszIni, L"ini3_reply", 8);
    c.iBadProofByte = ReadInt(pszIni, L"bad_proof", -1);
    c.bBadConfirm = ReadInt(pszIni, L"bad_confirm", 0) != 0;
    c.bOtherAuthKey = ReadInt(pszIni, L"other_key", 0) != 0;
    c.bTopBitB = ReadInt(pszIni, L"b_top_bit", 0) != 0;
    c.abBatteryStatus[0] = (BYTE)ReadInt(pszIni, L"battery0", 0);
    c.abBatteryStatus[1] = (BYTE)ReadInt(pszIni, L"battery1", 0);
    c.bFlatPadStatus = (BYTE)ReadInt(pszIni, L"flatpad", 0);
    std::wstring strValues = ReadString(pszIni, L"flatpad_values", L"3,0,0,0");
    // swscanf leaves the places it cannot read alone, so "5,1" gives 5, 1, 0, 0. Each number is
    // then cut to 16 bits.
    unsigned int an[4] = {3, 0, 0, 0};
    swscanf(strValues.c_str(), L"%u,%u,%u,%u", &an[0], &an[1], &an[2], &an[3]);
    for (int i = 0; i < 4; i++)
        c.awFlatPadValues[i] = (WORD)an[i];
    c.wFlatPadLength = (WORD)ReadInt(pszIni, L"flatpad_length", 0);
    c.cRepeat = ReadInt(pszIni, L"repeat", 0);
    c.cbCapsuleReply = ReadInt(pszIni, L"capsule_reply", -1);
    c.nReplyLength = ReadInt(pszIni, L"reply_length", -1);
    c.nReplySize = ReadInt64(pszIni, L"reply_size", -1);
    c.strRecordPath = ReadString(pszIni, L"record", L"");
}

DriverConfig& Config()
{
    return State().config;
}

// A live view: a later request may move its elements, and ClearRequests empties it.
// RequestsWithCode returns copies instead.
const std::vector<DriverRequest>& Requests()
{
    return State().requests;
}

void ClearRequests()
{
    State().requests.clear();
}

std::vector<DriverRequest> RequestsWithCode(DWORD dwCode)
{
    std::vector<DriverRequest> out;
    for (const DriverRequest& r : State().requests)
        if (r.dwCode == dwCode)
            out.push_back(r);
    return out;
}

// Handles opened by CreateFileW and not yet closed; above 0 at the end of a run means a leak.
LONG OpenDeviceCount()
{
    return (LONG)State().devices.size();
}

LONG OpenKeyCount()
{
    return (LONG)State().keys.size();
}

LONG OpenDeviceSetCount()
{
    return (LONG)State().sets.size();
}

// Counts each query for "DriverVersion" on an open key, even one that only asks for the size or is
// set to fail, so a size-then-data pair counts as 2.
LONG VersionReadCount()
{
    return State().cVersionReads;
}

BOOL SessionActive()
{
    return State().session.bActive;
}

DWORD SessionId()
{
    return State().session.dwId;
}

DWORD CapsuleCount()
{
    return State().session.cCapsules;
}

LPCWSTR DevicePath()
{
    // Called for its loading alone: before the first reset the path is still empty.
    State();
    return g_szDevicePath;
}

void Record(DriverRequest request)
{
    DriverState& s = State();
    if (!s.config.strRecordPath.empty()) {
        // The leading :: matters: inside this namespace a plain CreateFileW is the simulated one,
        // which refuses any path but the device's. Append access with read and write sharing lets
        // several processes add to one file.
        HANDLE hFile = ::CreateFileW(s.config.strRecordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (hFile != INVALID_HANDLE_VALUE) {
            std::string line = request.strLine + "\r\n";
            DWORD cbWritten = 0;
            ::WriteFile(hFile, line.data(), (DWORD)line.size(), &cbWritten, NULL);
            ::CloseHandle(hFile);
        }
    }
    // Kept in memory even when the file could not be opened.
    s.requests.push_back(request);
}

uint32_t DriverRandom()
{
    uint64_t& x = State().qwRandom;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Bits 16 to 47 of the new state.
    return (uint32_t)(x >> 16);
}

BOOL CompleteWithReply(const BYTE* pReply, DWORD cbReply, LPVOID pOut, DWORD cbOut, LPDWORD pcbReturned)
{
    // A 160-byte reply to a 128-byte buffer copies 128, reports 128 and fails with
    // ERROR_MORE_DATA.
    DWORD cbCopy = cbReply <= cbOut ? cbReply : cbOut;
    if (cbCopy && pOut)
        memcpy(pOut, pReply, cbCopy);
    if (pcbReturned)
        *pcbReturned = pOut ? cbCopy : 0;
    if (cbReply > cbOut) {
        Fail(ERROR_MORE_DATA);
        return FALSE;
    }
    return TRUE;
}

HDEVINFO SetupDiGetClassDevsW(const GUID* pClassGuid, PCWSTR pszEnumerator, HWND hwndParent, DWORD dwFlags)
{
    DriverState& s = State();
    // The GUID's value is not checked here; a wrong one shows only at the enumeration, which then
    // finds no interface.
    if (!s.config.bClassDevs || !pClassGuid) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ULONG_PTR h = kSetBase + (++s.nextHandle);
    s.sets.insert(h);
    return (HDEVINFO)h;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, const GUID* pInterfaceClassGuid,
                                 DWORD dwMemberIndex, PSP_DEVICE_INTERFACE_DATA pInterfaceData)
{
    DriverState& s = State();
    if (!IsOurs(s.sets, hDevInfo)) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pInterfaceData || pInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || !pInterfaceClassGuid) {
        Fail(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // There is one device, at index 0. A loop that counts upwards gets it once and then
    // ERROR_NO_MORE_ITEMS, which is also the answer for an absent device or another GUID.
    if (!s.config.bPresent || dwMemberIndex != 0 || memcmp(pInterfaceClassGuid, &g_guidInterface, sizeof(GUID)) != 0) {
        Fail(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    pInterfaceData->InterfaceClassGuid = g_guidInterface;
    pInterfaceData->Flags = SPINT_ACTIVE;
    // Marks the structure as filled in here; the detail call refuses one without the mark.
    pInterfaceData->Reserved = 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO hDevInfo, PSP_DEVICE_INTERFACE_DATA pInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W pDetail, DWORD cbDetail,
                                      PDWORD pcbRequired, PSP_DEVINFO_DATA pDevInfoData)
{
    DriverState& s = State();
    if (!IsOurs(s.sets, hDevInfo)) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pInterfaceData || pInterfaceData->Reserved != 1) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The fixed part before DevicePath takes 4 bytes and the path has 59 characters, so this is 4
    // + 60 * 2 = 124 bytes.
    DWORD cbNeeded = (DWORD)(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                             (wcslen(g_szDevicePath) + 1) * sizeof(WCHAR));
    // Fails only the sizing call, before the needed size is stored and with an error other than
    // the usual one.
    if (!pDetail && !s.config.bDetailSize) {
        Fail(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (pcbRequired)
        *pcbRequired = cbNeeded;
    if (!pDetail) {
        // The sizing call fails even when all is well: ERROR_INSUFFICIENT_BUFFER tells the caller
        // that the size has been stored for a second call.
        Fail(cbDetail ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // cbSize is the size of the declared structure, not of the caller's whole buffer, which
    // cbDetail gives.
    if (pDetail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) ||
        (pDevInfoData && pDevInfoData->cbSize != sizeof(SP_DEVINFO_DATA))) {
        Fail(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (cbDetail < cbNeeded) {
        Fail(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Tested after the arguments, so this configured failure hits only a call that was otherwise
    // correct.
    if (!s.config.bDetail) {
        Fail(ERROR_GEN_FAILURE);
        return FALSE;
    }
    memcpy(pDetail->DevicePath, g_szDevicePath, (wcslen(g_szDevicePath) + 1) * sizeof(WCHAR));
    if (pDevInfoData) {
        pDevInfoData->ClassGuid = g_guidInterface;
        pDevInfoData->DevInst = 0x5151;
        // SetupDiOpenDevRegKey asks for this mark, so the caller must pass pDevInfoData here
        // before it can open the key.
        pDevInfoData->Reserved = 1;
    }
    return TRUE;
}

// Failure is INVALID_HANDLE_VALUE, as with the real call; a test for NULL would miss it.
HKEY SetupDiOpenDevRegKey(HDEVINFO hDevInfo, PSP_DEVINFO_DATA pDevInfoData, DWORD dwScope, DWORD dwHwProfile,
                          DWORD dwKeyType, REGSAM samDesired)
{
    DriverState& s = State();
    if (!IsOurs(s.sets, hDevInfo) || !pDevInfoData || pDevInfoData->Reserved != 1) {
        Fail(ERROR_INVALID_PARAMETER);
        return (HKEY)INVALID_HANDLE_VALUE;
    }
    // The driver's software key, read-only: other requests are not what the updater asks for.
    if (dwScope != DICS_FLAG_GLOBAL || dwHwProfile != 0 || dwKeyType != DIREG_DRV || samDesired != KEY_READ) {
        Fail(ERROR_INVALID_FLAGS);
        return (HKEY)INVALID_HANDLE_VALUE;
    }
    if (!s.config.bRegKey) {
        Fail(ERROR_KEY_DOES_NOT_EXIST);
        return (HKEY)INVALID_HANDLE_VALUE;
    }
    ULONG_PTR h = kKeyBase + (++s.nextHandle);
    s.keys.insert(h);
    return (HKEY)h;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO hDevInfo)
{
    DriverState& s = State();
    if (!IsOurs(s.sets, hDevInfo)) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Keys opened through the set are tracked apart: they stay valid and need their own
    // RegCloseKey.
    s.sets.erase((ULONG_PTR)hDevInfo);
    return TRUE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR pszValueName, LPDWORD pdwReserved, LPDWORD pdwType, LPBYTE pbData,
                         LPDWORD pcbData)
{
    DriverState& s = State();
    if (!IsOurs(s.keys, hKey))
        return ERROR_INVALID_HANDLE;
    if (!pszValueName || _wcsicmp(pszValueName, L"DriverVersion") != 0)
        return ERROR_FILE_NOT_FOUND;
    s.cVersionReads++;
    if (!s.config.bVersionReadable)
        return ERROR_FILE_NOT_FOUND;
    if (pbData && !pcbData)
        return ERROR_INVALID_PARAMETER;
    DWORD cbValue = (DWORD)((s.config.strVersion.size() + 1) * sizeof(WCHAR));
    if (pdwType)
        *pdwType = REG_SZ;
    if (!pbData) {
        if (pcbData)
            *pcbData = cbValue;
        return ERROR_SUCCESS;
    }
    // A buffer that is too small gets the needed size but no part of the text.
    if (*pcbData < cbValue) {
        *pcbData = cbValue;
        return ERROR_MORE_DATA;
    }
    memcpy(pbData, s.config.strVersion.c_str(), cbValue);
    *pcbData = cbValue;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey)
{
    DriverState& s = State();
    if (!IsOurs(s.keys, hKey))
        return ERROR_INVALID_HANDLE;
    s.keys.erase((ULONG_PTR)hKey);
    return ERROR_SUCCESS;
}

HANDLE CreateFileW(LPCWSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES pSecurity,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    DriverState& s = State();
    // An absent device answers like a path that does not exist, while bOpen switched off below
    // means a device that is there but denies access.
    if (!pszFileName || _wcsicmp(pszFileName, g_szDevicePath) != 0 || !s.config.bPresent) {
        Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition != OPEN_EXISTING) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!s.config.bOpen) {
        Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ULONG_PTR h = kDeviceBase + (++s.nextHandle);
    s.devices.insert(h);
    return (HANDLE)h;
}

BOOL IsDeviceHandle(HANDLE h)
{
    return IsOurs(State().devices, h);
}

BOOL CloseDeviceHandle(HANDLE h)
{
    DriverState& s = State();
    if (!IsOurs(s.devices, h)) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The session is left as it is: closing without an END_SESSION request does not end it.
    s.devices.erase((ULONG_PTR)h);
    return TRUE;
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID pInBuffer, DWORD cbInBuffer, LPVOID pOutBuffer,
                     DWORD cbOutBuffer, LPDWORD pcbReturned, LPOVERLAPPED pOverlapped)
{
    DriverState& s = State();
    // Saved for the end, because CompleteWithReply and the file calls in Record may change it.
    const DWORD dwEntryError = GetLastError();
    // This refusal and the argument checks after it return before Record, so such calls never show
    // in Requests().
    if (!IsOurs(s.devices, hDevice)) {
        Fail(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Synchronous requests need somewhere to put the byte count.
    if (!pcbReturned && !pOverlapped) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((!pInBuffer && cbInBuffer) || (!pOutBuffer && cbOutBuffer)) {
        Fail(ERROR_NOACCESS);
        return FALSE;
    }
    *pcbReturned = 0;

    DriverRequest request;
    request.dwCode = dwIoControlCode;
    // Copied before any output is written, so the caller may use one buffer for both directions.
    if (cbInBuffer)
        request.input.assign((const BYTE*)pInBuffer, (const BYTE*)pInBuffer + cbInBuffer);
    request.cbOutput = cbOutBuffer;
    request.bAccepted = TRUE;

    BOOL bResult = FALSE;
    DWORD dwError = ERROR_SUCCESS;
    switch (dwIoControlCode) {
    case kIoctlGetModel: {
        request.strLine = "GET_MODEL";
        BYTE abReply[256];
        FillModelBlock(abReply);
        // A model_reply of 64, for example, ends the block before the length byte and the
        // continuation.
        DWORD cbReply = s.config.cbModelReply < sizeof(abReply) ? s.config.cbModelReply : (DWORD)sizeof(abReply);
        if (cbInBuffer != 0) {
            request.bAccepted = FALSE;
            dwError = ERROR_INVALID_PARAMETER;
            break;
        }
        // A buffer too small for the reply fails the call, yet the request stays marked as
        // accepted.
        bResult = CompleteWithReply(abReply, cbReply, pOutBuffer, cbOutBuffer, pcbReturned);
        dwError = bResult ? ERROR_SUCCESS : GetLastError();
        break;
    }
    case kIoctlEndSession: {
        if (cbInBuffer != 4 || cbOutBuffer != 0) {
            request.strLine = "REJECTED END_SESSION length";
            request.bAccepted = FALSE;
            dwError = ERROR_INVALID_PARAMETER;
            break;
        }
        DWORD dwId = LoadLe32((const BYTE*)pInBuffer);
        request.strLine = "END_SESSION id=" + Hex32(dwId);
        // The wipe below sets nPhase to 0, so a second END_SESSION with the same id is refused.
        if (s.session.nPhase != 0 && dwId == s.session.dwId) {
            // The id and the count outlive the wipe, so SessionId and CapsuleCount can still be
            // asked after the session has ended.
            DWORD cCapsules = s.session.cCapsules;
            SecureZeroMemory(&s.session, sizeof(s.session));
            s.session.dwId = dwId;
            s.session.cCapsules = cCapsules;
            bResult = TRUE;
        } else {
            request.bAccepted = FALSE;
            dwError = ERROR_INVALID_PARAMETER;
        }
        break;
    }
    case kIoctlSession:
        bResult = HandleSession(request, pOutBuffer, cbOutBuffer, pcbReturned);
        // Read straight after the handler, before Record's file calls can replace the value.
        dwError = bResult ? ERROR_SUCCESS : GetLastError();
        break;
    case kIoctlCapsule:
        bResult = HandleCapsule(request, pOutBuffer, cbOutBuffer, pcbReturned);
        dwError = bResult ? ERROR_SUCCESS : GetLastError();
        break;
    default:
        request.strLine = "REJECTED code " + Hex32(dwIoControlCode);
        request.bAccepted = FALSE;
        dwError = ERROR_INVALID_FUNCTION;
        break;
    }
    // Placed after the switch so that refused requests are recorded too, and before the last error
    // is set, which its file calls could otherwise overwrite.
    Record(request);
    // Like Windows, a successful call leaves the thread's last-error value alone.
    SetLastError(bResult ? dwEntryError : dwError);
    return bResult;
}

}  // namespace SimDriver
