// Fuzz target: the model information block. The device is opened as the simulated driver
// answers; then GetModelNumber runs with the caller's buffer (any size, or none) and the
// driver's answer from the input: the call's result, its byte count and last-error value and
// the block. The result, the length and every byte delivered are checked against the block's
// rules, and the caller's buffer must not change on a failure.
//
// Input: flags:1 (bit 0 no buffer, bit 1 the call fails, bit 2 the byte count is taken from the
// input instead of the bytes given), buffer size:1, byte count:4, error:4, then the block.
#include <string.h>

#include <vector>

#include "byte_order.h"
#include "channel_harness.h"
#include "fuzz_driver.h"
#include "standin_control.h"

namespace {

// The model number the rules give for this block and buffer size: 0 with the bytes, 5 with the
// needed size, 2 for a block that cannot be read.
int ExpectedModel(const BYTE* pBlock, DWORD cbBuffer, std::vector<BYTE>& model)
{
    DWORD cbExtended = pBlock[95];
    if (cbExtended != 0 && (cbExtended < 12 || cbExtended > 19))
        return 2;
    model.assign(pBlock + 40, pBlock + 52);
    if (cbExtended != 0 && cbBuffer >= 20) {
        model.assign(pBlock + 40, pBlock + 51);
        model.insert(model.end(), pBlock + 96, pBlock + 96 + (cbExtended - 11));
    }
    return cbBuffer < model.size() ? 5 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    const BYTE bFlags = data[0];
    const DWORD cbBuffer = (bFlags & 1) ? 0 : data[1];
    const DWORD cbInputCount = LoadLe32(data + 2);
    const DWORD dwError = LoadLe32(data + 6);
    const BYTE* pBlock = data + 10;
    const size_t cbBlock = size - 10 < 0xFFFF ? size - 10 : 0xFFFF;

    CAnswerWriter answers;
    const DWORD cbReturned = (bFlags & 4) ? cbInputCount : (DWORD)(cbBlock < 128 ? cbBlock : 128);
    const BOOL bCallOk = !(bFlags & 2);
    answers.Byte(bCallOk ? 1 : 0);
    answers.Dword(cbReturned);
    answers.Dword(dwError);
    answers.Word((uint16_t)cbBlock);
    answers.Bytes(pBlock, cbBlock);

    const long cBlocks = StandinHeapBlocksInUse();
    FuzzDriver::Start(DefaultOpenAnswers().Data().data(), DefaultOpenAnswers().Data().size());
    {
        CMiscCommon channel;
        Require(channel.OpenDriver() == 0, "the canned open");
        FuzzDriver::Continue(answers.Data().data(), answers.Data().size());

        // The caller's buffer at its exact size, filled so that a change shows.
        BYTE* pBuffer = (bFlags & 1) ? NULL : (BYTE*)malloc(cbBuffer ? cbBuffer : 1);
        if (pBuffer)
            memset(pBuffer, 0xEE, cbBuffer ? cbBuffer : 1);
        DWORD cbInOut = cbBuffer;
        int nResult = channel.GetModelNumber(pBuffer, &cbInOut);

        BYTE abBlock[128] = {};
        memcpy(abBlock, pBlock, cbBlock < 128 ? cbBlock : 128);
        std::vector<BYTE> model;
        int nExpected = (!bCallOk || cbReturned != 128) ? 2 : ExpectedModel(abBlock, cbBuffer, model);
        Require(nResult == nExpected, "GetModelNumber's result against the block's rules");
        if (nResult == 0) {
            Require(cbInOut == model.size() && memcmp(pBuffer, model.data(), model.size()) == 0,
                    "the model number delivered");
            for (DWORD i = (DWORD)model.size(); i < cbBuffer; i++)
                Require(pBuffer[i] == 0xEE, "bytes beyond the model number changed");
        } else {
            Require(cbInOut == (nResult == 5 ? (DWORD)model.size() : cbBuffer), "the size after a failure");
            for (DWORD i = 0; i < cbBuffer; i++)
                Require(pBuffer[i] == 0xEE, "the buffer changed on a failure");
        }
        free(pBuffer);
        channel.CloseDriver();
    }
    FuzzDriver::CheckAllReleased(cBlocks);
    return 0;
}
