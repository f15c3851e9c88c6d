// Fuzz target: SquirrowInfo's command line (the switch and the compare list) together with what
// the vendor API reports (whether the object comes up, the devices and their two build reads).
// The exit code and the output are checked against the tool's rules, and every API object must
// be released and COM left as it was found.
//
// Input: api:1 (bit 0 the object cannot be created, bit 1 Initialize fails), devices:1 (the
// count, modulo 5), per device flags:1 (bit 0 CreateDevice fails, bit 1 the first read fails,
// bit 2 the second read fails), first value:4, raw build:4; then the arguments after the
// program's name, separated by '\n', each byte one character.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "byte_order.h"
#include "squirrow_id.h"
#include "squirrow_info.h"
#include "standin_control.h"
#include "velt_api.h"
#include "velt_server.h"

namespace {

// One device's scripted answers, cut from 9 input bytes; lFirst is what the first GetProperty call
// delivers and lRaw what the second does.
struct DeviceAnswer {
    BYTE bFlags;
    LONG lFirst;
    LONG lRaw;
};

BYTE g_bApiFlags;
// A device's index here doubles as its handle, so the vector must not change while the tool runs.
std::vector<DeviceAnswer> g_devices;
// Raised by the constructors of both fake classes and lowered at the last Release, so 0 after a
// run means that no object leaked.
long g_cLiveObjects;

// Aborting makes the fuzzer keep the input as a crash; a mere return value would go unnoticed.
void Require(bool bCondition, const char* pszWhat)
{
    if (!bCondition) {
        fprintf(stderr, "broken: %s\n", pszWhat);
        abort();
    }
}

// Starts with one reference, which belongs to whoever called CreateDevice, and holds its own copy
// of the answer.
class CFakeDevice : public VeltDevice {
public:
    explicit CFakeDevice(const DeviceAnswer& answer) : _answer(answer), _cRef(1), _cReads(0) { g_cLiveObjects++; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_cRef; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        Require(_cRef > 0, "a device released once too often");
        // The count is kept in a local because the object no longer exists once delete this has
        // run.
        ULONG cRef = --_cRef;
        if (cRef == 0) {
            g_cLiveObjects--;
            delete this;
        }
        return cRef;
    }
    LONG STDMETHODCALLTYPE GetProperty(LONG lPropertyId, LONG* plValue) override
    {
        Require(lPropertyId == VELT_PROP_FIRMWARE_BUILD && plValue, "a read of another property");
        // Failed reads count too, so a retry after a failure would take the next answer and a
        // third read aborts.
        int iRead = _cReads++;
        Require(iRead < 2, "a third read of the build");
        // Bit 1 fails the first read and bit 2 the second; *plValue then stays as the caller left
        // it.
        if (_answer.bFlags & (iRead == 0 ? 2 : 4))
            return 1;
        *plValue = iRead == 0 ? _answer.lFirst : _answer.lRaw;
        return 0;
    }
    // The interface's remaining entries abort, so a call that lands in the wrong slot shows up at
    // once.
    LONG STDMETHODCALLTYPE Reserved4() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved5() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved6() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved7() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved8() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved9() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved10() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved11() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved12() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved13() override { return Unused(); }
    LONG STDMETHODCALLTYPE Reserved14() override { return Unused(); }
    LONG STDMETHODCALLTYPE Select(LONG) override { return Unused(); }

private:
    LONG Unused()
    {
        Require(false, "a device operation the tool never calls");
        return 1;
    }
    DeviceAnswer _answer;
    ULONG _cRef;
    int _cReads;
};

class CFakeApi : public VeltApi {
public:
    CFakeApi() : _cRef(1) { g_cLiveObjects++; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_cRef; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        Require(_cRef > 0, "the API object released once too often");
        ULONG cRef = --_cRef;
        if (cRef == 0) {
            g_cLiveObjects--;
            delete this;
        }
        return cRef;
    }
    // The object exists even when this fails, so the tool still has to release it.
    LONG STDMETHODCALLTYPE Initialize() override { return (g_bApiFlags & 2) ? -1 : 0; }
    LONG STDMETHODCALLTYPE FindDevice(LONG lConnectionType, LONG lDeviceType, LONG* plHandle) override
    {
        Require(lConnectionType == VELT_CONNECTION_DEFAULT && lDeviceType == VELT_DEVICE_ANY, "the search kind");
        // Handles are the devices' indexes; -1 starts the enumeration.
        LONG lNext = *plHandle + 1;
        // With two devices the handle goes from -1 to 0 to 1, and the next search fails, leaving
        // *plHandle as it was.
        if (lNext < 0 || lNext >= (LONG)g_devices.size())
            return 1;
        *plHandle = lNext;
        return 0;
    }
    LONG STDMETHODCALLTYPE CreateDevice(LONG lHandle, VeltDevice** ppDevice) override
    {
        Require(lHandle >= 0 && lHandle < (LONG)g_devices.size() && ppDevice, "a device that was not found");
        if (g_devices[lHandle].bFlags & 1)
            return 1;
        *ppDevice = new CFakeDevice(g_devices[lHandle]);
        return 0;
    }

private:
    ULONG _cRef;
};

// Plays the system's object creation for the tool; the new object's single reference passes to the
// caller.
HRESULT CreateFakeApi(REFCLSID clsid, REFIID iid, LPVOID* ppv)
{
    Require(memcmp(&clsid, &CLSID_VeltApi, sizeof(CLSID)) == 0 && memcmp(&iid, &IID_VeltApi, sizeof(IID)) == 0,
            "the API object asked for by other ids");
    if (g_bApiFlags & 1)
        return REGDB_E_CLASSNOTREG;
    *ppv = static_cast<VeltApi*>(new CFakeApi());
    return S_OK;
}

char Upper(wchar_t ch)
{
    return (ch >= 'a' && ch <= 'z') ? (char)(ch - 'a' + 'A') : (char)ch;
}

// Accepts exactly two characters in either case: "/q" and "-Q" are the query switch, "/QQ" is not.
bool IsSwitchArg(const std::wstring& str, char chLetter)
{
    return str.size() == 2 && (str[0] == L'/' || str[0] == L'-') && Upper(str[1]) == chLetter;
}

// The IDs that the rules say the devices give, joined by ";"; the number of devices counted.
std::string ExpectedIds(int* pcDevices)
{
    std::string strIds;
    *pcDevices = 0;
    for (const DeviceAnswer& d : g_devices) {
        // A device that cannot be created ends the enumeration: later ones are neither counted nor
        // read.
        if (d.bFlags & 1)
            break;
        ++*pcDevices;
        // Such a device is counted but gives no ID, which is what separates exit code 7 from 6.
        if ((d.bFlags & 2) || d.lFirst < 2 || (d.bFlags & 4))
            continue;
        DWORD dwRaw = (DWORD)d.lRaw;
        // The low byte goes to bits 16 to 23, bits 8 to 11 to bits 12 to 15 and the upper word's
        // low 12 bits to the bottom: raw 0x04560712 gives 0x127456, that is 1209430.
        DWORD dwId = ((dwRaw & 0xFF) << 16) | ((dwRaw & 0xF00) << 4) | ((dwRaw >> 16) & 0xFFF);
        if (dwId < 75000)
            continue;
        if (!strIds.empty())
            strIds += ";";
        strIds += std::to_string(dwId);
    }
    return strIds;
}

// Compares whole items between commas or semicolons with the joined IDs. With two counted IDs
// strIds itself contains a ";", which no item can, so such a compare yields "different" even if
// both IDs are listed.
bool ListMatches(const std::wstring& strList, const std::string& strIds)
{
    size_t i = 0;
    while (i < strList.size()) {
        size_t j = i;
        while (j < strList.size() && strList[j] != L',' && strList[j] != L';')
            j++;
        // Empty items, as in ",1164733;;", are passed over.
        if (j > i && j - i == strIds.size()) {
            bool bSame = true;
            for (size_t k = 0; k < strIds.size(); k++)
                bSame = bSame && Upper(strList[i + k]) == Upper((wchar_t)strIds[k]);
            if (bSame)
                return true;
        }
        i = j + 1;
    }
    return false;
}

const char kUsage[] =
    "SquirrowInfo.exe [/Q]\t\nSquirrowInfo.exe [/I] version1;version2;version3\t\n\t\n  /Q\tQuery\t\n  /I\tCompare\t\n"
    "\t\nFor example:\t\n SquirrowInfo.exe /I 1164733;1164731;1164734\t\n\t\n0: Same firmware version\t\n"
    "1: Different firmware version\t\n";

}  // namespace

// The Windows side of the server's loading (infotool/velt_server.cpp) is left out of this
// build: the object comes from the stand-in CoCreateInstance, as an in-process server's would.
HRESULT CreateVeltApiObject(VeltApi** ppApi, HMODULE* phServer)
{
    *phServer = NULL;
    return CoCreateInstance(CLSID_VeltApi, NULL, CLSCTX_INPROC_SERVER, IID_VeltApi, (void**)ppApi);
}

void FreeVeltServer(HMODULE)
{
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    g_bApiFlags = data[0];
    // Gives 0 to 4 devices; a byte of 7 means 2.
    size_t cDevices = data[1] % 5;
    size_t i = 2;
    g_devices.clear();
    for (size_t n = 0; n < cDevices; n++) {
        // An input that ends within a device record is dropped. The subtraction cannot wrap, since
        // i starts at 2 and moves on only past bytes checked here.
        if (size - i < 9)
            return 0;
        DeviceAnswer d;
        d.bFlags = data[i];
        d.lFirst = (LONG)LoadLe32(data + i + 1);
        d.lRaw = (LONG)LoadLe32(data + i + 5);
        g_devices.push_back(d);
        i += 9;
    }
    std::vector<std::wstring> args(1, L"SquirrowInfo.exe");
    if (i < size) {
        // Without bytes left there is just the program's name; a lone '\n' makes two empty
        // arguments.
        args.push_back(L"");
        for (; i < size; i++) {
            if (data[i] == '\n')
                args.push_back(L"");
            else
                args.back() += (wchar_t)data[i];
        }
    }
    // Arguments are terminated texts: a zero inside one ends it, as the command line would.
    std::vector<WCHAR*> argv;
    // These point into the strings' own buffers, so args must not be altered from here until the
    // tool returns.
    for (std::wstring& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(NULL);

    StandinSetCreateInstance(CreateFakeApi);
    // Output and object count outlive one input within the process, so both are cleared before the
    // run.
    StandinResetStdout();
    g_cLiveObjects = 0;
    int nExit = RunSquirrowInfo((HMODULE)1, L"SquirrowInfo.exe", (int)args.size(), argv.data());
    const std::string& strOut = StandinStdout();
    Require(g_cLiveObjects == 0, "an API object is left unreleased");
    Require(StandinComDepth() == 0, "COM is left initialised");

    // What the rules say.
    bool bQuery = args.size() >= 2 && IsSwitchArg(args[1].c_str(), 'Q');
    bool bCompare = false;
    std::wstring strList;
    // The expected mode is worked out afresh from the arguments; c_str() cuts them at the first
    // zero, just as the tool sees them.
    if (args.size() >= 2 && IsSwitchArg(args[1].c_str(), 'I') && args.size() >= 3) {
        strList = args[2].c_str();
        // An empty list passes both tests and counts as a compare that matches nothing.
        bCompare = strList.size() <= SI_COMPARE_LIST_CCH - 1 && wcsspn(strList.c_str(), L",;0123456789") == strList.size();
    }
    // Wrong arguments come before anything the API reports: exit code 2 is due even if the object
    // could not be created.
    if (!bQuery && !bCompare) {
        Require(nExit == 2 && strOut == kUsage, "the usage text");
        return 0;
    }
    int cCounted = 0;
    std::string strIds = ExpectedIds(&cCounted);
    // The order of these cases is the rule for precedence: creation, initialising, no device, no
    // ID, and then the answer itself.
    if (g_bApiFlags & 1) {
        Require(nExit == 10, "no API object");
    } else if (g_bApiFlags & 2) {
        Require(nExit == 11, "the API object would not initialise");
    } else if (cCounted == 0) {
        Require(nExit == 6 && strOut == "No devices found.", "no device");
    } else if (strIds.empty()) {
        Require(nExit == 7 && strOut == "No ID", "no counted ID");
    } else if (bQuery) {
        // A successful query exits with 3, not 0, which the compare uses for "same".
        Require(nExit == 3 && strOut == "Squirrow ID: " + strIds + "\r\n", "the query's line");
    } else {
        Require(nExit == (ListMatches(strList, strIds) ? 0 : 1) && strOut.empty(), "the compare's answer");
    }
    return 0;
}
