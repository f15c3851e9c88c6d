// The simulated driver configured from a scenario file, as whole runs of tapverk_sim.exe use it,
// and the record file that such runs read back.
#include <stdio.h>

#include <fstream>
#include <sstream>

#include "channel_test.h"

namespace {

class ChannelScenario : public ChannelTest {
protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        WCHAR szDir[MAX_PATH];
        GetTempPathW(MAX_PATH, szDir);
        // Each test program has files of its own: CTest runs the cases side by side.
        const std::wstring strPid = std::to_wstring(GetCurrentProcessId());
        _strIni = std::wstring(szDir) + L"channel_scenario_test_" + strPid + L".ini";
        _strRecord = std::wstring(szDir) + L"channel_scenario_record_" + strPid + L".txt";
        DeleteFileW(_strIni.c_str());
        DeleteFileW(_strRecord.c_str());
    }
    void TearDown() override
    {
        DeleteFileW(_strIni.c_str());
        DeleteFileW(_strRecord.c_str());
        ChannelTest::TearDown();
    }

    void WriteIni(const std::string& body)
    {
        // The section header and the record key come first, so a body of bare key=value lines
        // lands in [driver] as well.
        std::string text = "[driver]\r\nrecord=" + Narrow(_strRecord) + "\r\n" + body;
        // Binary mode, because text mode would turn each \r\n of the body into \r\r\n.
        FILE* f = _wfopen(_strIni.c_str(), L"wb");
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(nullptr, f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    std::vector<std::string> RecordLines()
    {
        std::vector<std::string> lines;
        FILE* f = _wfopen(_strRecord.c_str(), L"rb");
        // A missing file gives the same empty list as an empty one; the check after a run that
        // records nothing rests on this.
        if (!f)
            return lines;
        std::string text;
        char buf[512];
        size_t cb;
        while ((cb = fread(buf, 1, sizeof(buf), f)) > 0)
            text.append(buf, cb);
        fclose(f);
        std::istringstream in(text);
        std::string line;
        // A newline at the very end adds no extra line, while a blank line in the middle is kept
        // as an empty string.
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    static std::string Narrow(const std::wstring& s)
    {
        std::string out;
        // Keeps the low byte of each character, so the temp path has to be plain ASCII to come out
        // unchanged.
        for (wchar_t c : s)
            out += (char)c;
        return out;
    }

    static std::string Hex(DWORD dw)
    {
        char sz[16];
        // Pads to eight digits, as the record does: 0x1A becomes 0x0000001A, ten characters that
        // fit in sz with the terminator.
        snprintf(sz, sizeof(sz), "0x%08lX", (unsigned long)dw);
        return sz;
    }

    std::wstring _strIni;
    std::wstring _strRecord;
};

TEST_F(ChannelScenario, HappyRunIsRecordedLineByLine)
{
    WriteIni("version=1.1.0.0\r\nmodel=QXTW4A98765ZXYW\r\nbattery0=1\r\nbattery1=0\r\nflatpad_values=2,0,0,0\r\n");
    SimDriver::LoadScenario(_strIni.c_str());
    EXPECT_EQ(L"1.1.0.0", SimDriver::Config().strVersion);
    DWORD dwId = 0;
    {
        // Nothing in this block closes the session, yet END_SESSION is expected as the last line:
        // it has to come from the end of m's life. The record is therefore read after the block.
        CMiscCommon m;
        ASSERT_EQ(0, m.OpenDriver());
        ASSERT_EQ(0, m._Initialize());
        // Kept outside the block, because the id is needed for the END_SESSION line when m is
        // already gone.
        dwId = CMiscCommonProbe::SessionId(m);
        BYTE abModel[20] = {};
        // Goes in as the room in the buffer, 20, and comes back as the length of the model, 15,
        // with no terminator counted.
        DWORD cb = sizeof(abModel);
        ASSERT_EQ(0, m.GetModelNumber(abModel, &cb));
        EXPECT_EQ(15u, cb);
        EXPECT_EQ(0, memcmp("QXTW4A98765ZXYW", abModel, 15));
        BYTE bStatus = 0xEE;
        WORD aw[4] = {}, wLength = 0;
        ASSERT_EQ(0, m.GetFlatPadSetting(&bStatus, &aw[0], &aw[1], &aw[2], &aw[3], &wLength));
        EXPECT_EQ(2, aw[0]);
        for (WORD wIndex = 0; wIndex < 2; wIndex++) {
            BYTE abPacket[14];
            // The call writes its reply over the packet, so a fresh query is built for each
            // battery. Byte 0 then holds the status: 1 for battery0=1, 0 for battery1=0.
            MiscCommon::BuildBatteryQuery(abPacket, wIndex);
            ASSERT_EQ(0, m.CallMiscFunction(abPacket, 14));
            EXPECT_EQ(wIndex == 0 ? 1 : 0, abPacket[0]);
        }
    }
    // seq numbers the capsules alone: GET_MODEL carries none, and the flat pad query and the two
    // battery queries get 0, 1 and 2.
    EXPECT_EQ((std::vector<std::string>{
                  "SESSION probe",
                  "SESSION Ini1",
                  "SESSION Ini2 ok",
                  "SESSION Ini3 ok",
                  "GET_MODEL",
                  "CAPSULE 0x11/0x01 item=0x8002 status=0 seq=0",
                  "CAPSULE 0x42/0x02 idx=0 status=1 seq=1",
                  "CAPSULE 0x42/0x02 idx=1 status=0 seq=2",
                  "END_SESSION id=" + Hex(dwId),
              }),
              RecordLines());
}

TEST_F(ChannelScenario, FaultKeysReachTheSimulator)
{
    // The numeric settings all have different values, so one that is read into another's field
    // fails its check.
    WriteIni("present=0\r\nversion_readable=0\r\nopen=0\r\nsession=0\r\nmodel_extlen=20\r\nmodel_reply=127\r\n"
             "ini1_reply=159\r\nini2_reply=19\r\nini3_reply=7\r\nbad_proof=3\r\nbad_confirm=1\r\nother_key=1\r\nb_top_bit=1\r\n"
             "flatpad=5\r\nflatpad_length=300\r\nrepeat=2\r\ncapsule_reply=11\r\nreply_length=30\r\n"
             "reply_size=0xFFFFFFF0\r\nclassdevs=0\r\ndetail=0\r\ndetail_size=0\r\nregkey=0\r\n");
    SimDriver::LoadScenario(_strIni.c_str());
    const SimDriver::DriverConfig& c = SimDriver::Config();
    EXPECT_FALSE(c.bPresent);
    EXPECT_FALSE(c.bVersionReadable);
    EXPECT_FALSE(c.bOpen);
    EXPECT_FALSE(c.bSession);
    EXPECT_EQ(20, c.nModelExtLen);
    EXPECT_EQ(127u, c.cbModelReply);
    EXPECT_EQ(159u, c.cbIni1Reply);
    EXPECT_EQ(19u, c.cbIni2Reply);
    EXPECT_EQ(7u, c.cbIni3Reply);
    EXPECT_EQ(3, c.iBadProofByte);
    EXPECT_TRUE(c.bBadConfirm);
    EXPECT_TRUE(c.bOtherAuthKey);
    EXPECT_TRUE(c.bTopBitB);
    EXPECT_EQ(5, c.bFlatPadStatus);
    // 300 does not fit in a byte and would come back as 44 if the value were cut to one.
    EXPECT_EQ(300, c.wFlatPadLength);
    EXPECT_EQ(2, c.cRepeat);
    EXPECT_EQ(11, c.cbCapsuleReply);
    EXPECT_EQ(30, c.nReplyLength);
    // Needs the 0x prefix understood and all 32 bits kept, since the value is above the largest
    // signed 32-bit number.
    EXPECT_EQ(0xFFFFFFF0, c.nReplySize);
    EXPECT_FALSE(c.bClassDevs);
    EXPECT_FALSE(c.bDetail);
    EXPECT_FALSE(c.bDetailSize);
    EXPECT_FALSE(c.bRegKey);

    // A run against a missing device leaves nothing in the record.
    CMiscCommon m;
    // present=0 makes the open fail with 2, the Windows code for a file not found.
    EXPECT_EQ(2, m.OpenDriver());
    EXPECT_TRUE(RecordLines().empty());
}

}  // namespace
