// Fuzz target: the registry value "DriverVersion" as the driver installed it, any bytes of any
// length, read by OpenDriver and parsed into the version that gates every request. For texts of
// the plain form "a.b.c.d" (decimal, up to 9 digits each) the gate must decide as the version
// says; for every text, the gate and the parsed numbers must agree, and the read may never run
// beyond the version buffer.
//
// Input: the value's bytes (UTF-16LE text, not necessarily terminated).
#include <vector>

#include "byte_order.h"
#include "channel_harness.h"
#include "fuzz_driver.h"
#include "standin_control.h"

namespace {

// Reads "a.b.c.d" at the start of the text, each a run of 1 to 9 digits; false for any other
// start. What follows the fourth number does not matter.
bool PlainVersion(const std::vector<uint16_t>& text, long alVersion[4])
{
    size_t i = 0;
    for (int nField = 0; nField < 4; nField++) {
        if (nField > 0) {
            if (i >= text.size() || text[i] != '.')
                return false;
            i++;
        }
        size_t iStart = i;
        long l = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - iStart < 9)
            l = l * 10 + (text[i++] - '0');
        if (i == iStart || (i < text.size() && text[i] >= '0' && text[i] <= '9'))
            return false;
        alVersion[nField] = l;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF)
        return 0;
    CAnswerWriter answers;
    WriteOpenAnswers(answers, L"");
    // Replace the canned value by the input: the value's answer is the last but one record.
    std::vector<uint8_t> stream(answers.Data());
    const size_t cbTail = 1 + 4;              // CreateFileW
    const size_t cbCannedValue = 4 + 2 + 2;   // status, length, the empty text's terminator
    stream.resize(stream.size() - cbTail - cbCannedValue);
    CAnswerWriter value;
    value.Dword(ERROR_SUCCESS);
    value.Word((uint16_t)size);
    value.Bytes(data, size);
    value.Byte(1);
    value.Dword(0);
    stream.insert(stream.end(), value.Data().begin(), value.Data().end());

    const long cBlocks = StandinHeapBlocksInUse();
    FuzzDriver::Start(stream.data(), stream.size());
    {
        CMiscCommon channel;
        int nOpen = channel.OpenDriver();
        const int* pnVersion = CMiscCommonProbe::Version(channel);
        if (size > 256) {
            Require(nOpen == 2 && channel.IsDriverTooOld(), "a value beyond the buffer is refused");
        } else {
            Require(nOpen == 0, "OpenDriver with a readable value");
            std::vector<uint16_t> text;
            for (size_t i = 0; i + 1 < size + 1; i += 2) {
                uint16_t ch = i + 1 < size ? LoadLe16(data + i) : data[i];
                if (ch == 0)
                    break;
                text.push_back(ch);
            }
            long alVersion[4];
            if (PlainVersion(text, alVersion)) {
                for (int i = 0; i < 4; i++)
                    Require(pnVersion[i] == alVersion[i], "a plain version read as another");
            }
        }
        const DWORD dwMajor = (DWORD)pnVersion[0], dwMinor = (DWORD)pnVersion[1], dwBuild = (DWORD)pnVersion[2];
        const bool bOld = dwMajor == 0 || (dwMajor == 1 && dwMinor == 0 && dwBuild < 8);
        Require(!!channel.IsDriverTooOld() == bOld, "the gate disagrees with the parsed version");
        channel.CloseDriver();
    }
    FuzzDriver::CheckAllReleased(cBlocks);
    return 0;
}
