// Writes the seed corpus of the fuzz targets (corpus/<target>/) from valid exchanges with the
// simulated driver: the channel runs against it through the recording seam, and each target's
// seed is the target's own input header followed by the answers the simulator gave, so that it
// replays the exchange. SquirrowInfo's seeds use the substitute VeltCom.dll's default build.
//
//   make_fuzz_seeds <corpus folder>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "byte_order.h"
#include "channel_harness.h"
#include "driver_sim.h"
#include "seed_recorder.h"
#include "veltsim_scenario.h"

namespace {

std::string g_strRoot;

// The mkdir result is ignored because the folder may already exist; one that could not be made
// shows when fopen fails.
bool WriteSeed(const char* pszTarget, const std::string& strName, const std::vector<uint8_t>& bytes)
{
    std::string strDir = g_strRoot + "/" + pszTarget;
    mkdir(strDir.c_str(), 0755);
    std::string strPath = strDir + "/" + strName;
    FILE* f = fopen(strPath.c_str(), "wb");
    if (!f)
        return false;
    bool bOk = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed after a short write too, and its result counts
    // because buffered bytes may fail to reach the disk only then.
    return fclose(f) == 0 && bOk;
}

// One setup of the simulated driver; pszName also becomes the seed's file name.
struct Scenario {
    const char* pszName;
    const wchar_t* pszVersion;
    const char* pszModel;
    BOOL bSession;
    BYTE bBattery1;
    BYTE bFlatPad;
    int cRepeat;
};

const Scenario g_aScenarios[] = {
    {"default", L"1.0.8.0", "QXTW5N12345J", TRUE, 0, 0, 0},
    {"clear", L"1.0.8.0", "QXTW5N12345J", FALSE, 0, 0, 0},
    {"long-model", L"1.1.0.0", "QXTW5N12345JKLMNOP", TRUE, 1, 5, 0},
    {"repeat", L"2.0.0.0", "QXTW5N1234", TRUE, 0, 3, 1},
    {"old-driver", L"1.0.7.0", "QXTW5N12345J", TRUE, 0, 0, 0},
};

// The reset comes first so that nothing set for the previous scenario carries over.
void Configure(const Scenario& s)
{
    SimDriver::Reset();
    SimDriver::DriverConfig& c = SimDriver::Config();
    c.strVersion = s.pszVersion;
    c.strModel = s.pszModel;
    c.bSession = s.bSession;
    c.abBatteryStatus[1] = s.bBattery1;
    c.bFlatPadStatus = s.bFlatPad;
    // A length goes with status 5 alone; the other scenarios report 0.
    c.wFlatPadLength = s.bFlatPad == 5 ? 6 : 0;
    c.cRepeat = s.cRepeat;
}

std::vector<uint8_t> WithHeader(std::vector<uint8_t> header, const CAnswerWriter& answers)
{
    header.insert(header.end(), answers.Data().begin(), answers.Data().end());
    return header;
}

// fuzz_driver_open: open, open again, the model, close; fuzz_version_text: the value read.
bool OpenSeeds(const Scenario& s)
{
    Configure(s);
    CAnswerWriter answers;
    // Recording starts before the object opens, since this target takes the opening answers from
    // its input as well.
    SeedRecorder::RecordTo(&answers, false);
    {
        CMiscCommon channel;
        channel.OpenDriver();
        channel.OpenDriver();
        BYTE abModel[20] = {};
        DWORD cbModel = sizeof(abModel);
        // The result is not checked: for the old driver the version gate refuses the request, and
        // that too is an exchange worth replaying.
        channel.GetModelNumber(abModel, &cbModel);
        channel.CloseDriver();
    }
    SeedRecorder::RecordTo(NULL, false);
    // The header byte 0 means no refused allocation. The version seed has no header, as that
    // target reads its whole input as the value.
    return WriteSeed("fuzz_driver_open", s.pszName, WithHeader({0}, answers)) &&
           WriteSeed("fuzz_version_text", s.pszName, SeedRecorder::LastVersionValue());
}

// fuzz_model_block: a 20-byte buffer and the block the simulator returns.
bool ModelSeed(const Scenario& s)
{
    Configure(s);
    // Asks the simulator directly, without the channel, because the target wants the raw block and
    // builds the driver's answer itself.
    HANDLE h = SimDriver::CreateFileW(SimDriver::DevicePath(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0,
                                      NULL);
    BYTE abBlock[MODEL_BLOCK_SIZE] = {};
    DWORD cbReturned = 0;
    BOOL bOk = SimDriver::DeviceIoControl(h, IOCTL_MISC_GET_MODEL, NULL, 0, abBlock, sizeof(abBlock), &cbReturned,
                                          NULL);
    SimDriver::CloseDeviceHandle(h);
    if (!bOk || cbReturned != MODEL_BLOCK_SIZE)
        return false;
    // Flags 0, buffer size 20, then four zero bytes each for byte count and error; with bit 2
    // clear the target ignores that count and derives it from the block's length.
    std::vector<uint8_t> seed = {0, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    seed.insert(seed.end(), abBlock, abBlock + sizeof(abBlock));
    return WriteSeed("fuzz_model_block", s.pszName, seed);
}

// fuzz_session_handshake: the handshake, a battery query in the new session, the close.
bool HandshakeSeed(const Scenario& s)
{
    Configure(s);
    UseFixedRandomSeed();
    CAnswerWriter answers;
    {
        CMiscCommon channel;
        if (channel.OpenDriver() != 0)
            return false;
        // Recording starts only after the open, because the target opens with canned answers and
        // turns to its input afterwards.
        SeedRecorder::RecordTo(&answers, false);
        // A failed handshake is no error here; the answers given up to then still make a seed.
        if (channel._Initialize() == 0) {
            BYTE abQuery[BATTERY_QUERY_SIZE];
            MiscCommon::BuildBatteryQuery(abQuery, 0);
            channel.CallMiscFunction(abQuery, sizeof(abQuery));
        }
        // Closed while still recording, so that the answer to an end-session request is part of
        // the seed.
        channel.CloseDriver();
        SeedRecorder::RecordTo(NULL, false);
    }
    return WriteSeed("fuzz_session_handshake", s.pszName, WithHeader({0}, answers));
}

// fuzz_capsule_exchange: each kind of request in a fresh session (or in clear).
bool CapsuleSeeds(const Scenario& s)
{
    for (int nKind = 0; nKind < 4; nKind++) {
        Configure(s);
        UseFixedRandomSeed();
        CAnswerWriter answers;
        // Bit 0 marks clear text and the kind sits above it: a "flatpad" request in clear gives 1
        // | (2 << 1) = 5.
        std::vector<uint8_t> header = {(uint8_t)((s.bSession ? 0 : 1) | (nKind << 1)), 0};
        CMiscCommon channel;
        if (channel.OpenDriver() != 0 || channel._Initialize() != 0)
            return false;
        // Open and handshake stay out of this recording, which covers the request alone; it also
        // stops before the channel is destroyed.
        SeedRecorder::RecordTo(&answers, s.bSession != FALSE);
        BYTE abQuery[BATTERY_QUERY_SIZE];
        MiscCommon::BuildBatteryQuery(abQuery, 1);
        if (nKind == 0) {
            // The size as two bytes, low byte first, then the request itself.
            header.insert(header.end(), {BATTERY_QUERY_SIZE, 0});
            header.insert(header.end(), abQuery, abQuery + sizeof(abQuery));
            channel.CallMiscFunction(abQuery, sizeof(abQuery));
        } else if (nKind == 1) {
            for (WORD wIndex = 0; wIndex < 2; wIndex++) {
                MiscCommon::BuildBatteryQuery(abQuery, wIndex);
                channel.CallMiscFunction(abQuery, sizeof(abQuery));
            }
        } else if (nKind == 2) {
            BYTE bStatus = 0;
            WORD awValues[4] = {}, wLength = 0;
            channel.GetFlatPadSetting(&bStatus, &awValues[0], &awValues[1], &awValues[2], &awValues[3], &wLength);
        } else {
            const DWORD cbRequest = 10;
            // Request size and reply buffer size, two bytes each: 10 bytes go out, cut from the
            // start of the battery query, while the reply buffer has the full size.
            header.insert(header.end(), {(uint8_t)cbRequest, 0, BATTERY_QUERY_SIZE, 0});
            header.insert(header.end(), abQuery, abQuery + cbRequest);
            BYTE abReply[BATTERY_QUERY_SIZE];
            DWORD cbReturned = 0;
            channel.EncapsuledDeviceIoControl(abQuery, cbRequest, abReply, sizeof(abReply), &cbReturned);
        }
        SeedRecorder::RecordTo(NULL, false);
        static const char* const s_apszKinds[] = {"packet", "batteries", "flatpad", "encapsuled"};
        if (!WriteSeed("fuzz_capsule_exchange", std::string(s.pszName) + "-" + s_apszKinds[nKind],
                       WithHeader(header, answers)))
            return false;
    }
    return true;
}

void PutLe32(std::vector<uint8_t>& v, uint32_t dw)
{
    uint8_t ab[4];
    StoreLe32(ab, dw);
    v.insert(v.end(), ab, ab + 4);
}

// fuzz_squirrowinfo_args: the substitute library's touchpad with the updater's compare lists.
bool SquirrowInfoSeeds()
{
    struct ArgsSeed {
        const char* pszName;
        int cDevices;
        const char* pszArgs;
    };
    // '\n' separates arguments. The entries also cover lower-case switches, empty list items and a
    // surplus argument after the query switch.
    static const ArgsSeed s_aSeeds[] = {
        {"query", 1, "/Q"},
        {"compare-same", 1, "/I\n" BUILD_TEXT(BUILD_OLD_SQUIRROW_ID)},
        {"compare-list", 1, "-i\n,1164733;;" BUILD_TEXT(BUILD_OLD_SQUIRROW_ID) ","},
        {"compare-after-flash", 1, "/I\n" BUILD_TEXT(BUILD_NEW_SQUIRROW_ID)},
        {"two-devices", 2, "/q\nextra"},
        {"usage", 1, "/X"},
    };
    for (const ArgsSeed& a : s_aSeeds) {
        std::vector<uint8_t> seed = {0, (uint8_t)a.cDevices};
        for (int i = 0; i < a.cDevices; i++) {
            seed.push_back(0);
            // 2 is the smallest first value with which the target still counts the device's ID.
            PutLe32(seed, 2);
            // The second device's raw build gives ID 0x123ABC, or 1194684, under the target's
            // formula.
            PutLe32(seed, i == 0 ? VELTSIM_DEFAULT_BUILD : 0x0ABC0312);
        }
        // No terminator is added; the end of the input ends the last argument.
        seed.insert(seed.end(), a.pszArgs, a.pszArgs + strlen(a.pszArgs));
        if (!WriteSeed("fuzz_squirrowinfo_args", a.pszName, seed))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
        return 2;
    }
    // mkdir makes one level, so the parent of the corpus folder must exist.
    g_strRoot = argv[1];
    mkdir(g_strRoot.c_str(), 0755);
    bool bOk = true;
    for (const Scenario& s : g_aScenarios) {
        // The call stands left of && so that it runs after an earlier failure too, and the
        // remaining seeds are still written.
        bOk = OpenSeeds(s) && bOk;
        bOk = ModelSeed(s) && bOk;
        // The version gate refuses this driver's requests, so no session could come up and these
        // seeds would count as failures.
        if (wcscmp(s.pszVersion, L"1.0.7.0") != 0) {
            bOk = HandshakeSeed(s) && bOk;
            bOk = CapsuleSeeds(s) && bOk;
        }
    }
    bOk = SquirrowInfoSeeds() && bOk;
    if (!bOk) {
        fprintf(stderr, "make_fuzz_seeds: an exchange with the simulated driver failed\n");
        return 1;
    }
    return 0;
}
