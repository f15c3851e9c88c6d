// Fuzz target: finding and opening the driver with every answer from the input — the device
// information set, the interface, the detail record's reported size and the record itself, the
// driver's key and its "DriverVersion" value, opening the device — then the model request, a
// second open and the teardown, with the nth heap allocation refused when the input says so.
//
// Input: failAt:1 (0 = no refused allocation), then the answer stream (answer_stream.h).
#include "channel_harness.h"
#include "fuzz_driver.h"
#include "standin_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const long cBlocks = StandinHeapBlocksInUse();
    FuzzDriver::Start(data + 1, size - 1);
    {
        StandinHeapFailAt(data[0]);
        CMiscCommon channel;
        int nOpen = channel.OpenDriver();
        const FuzzDriver::Record& r = FuzzDriver::Requests();
        Require(nOpen == 0 || nOpen == 2 || nOpen == 5 || nOpen == 6 || nOpen == 11, "OpenDriver result");
        Require(r.cOpenSets == 0 && r.cOpenKeys == 0, "OpenDriver keeps a set or key open");
        Require(r.cOpenDevices == (nOpen == 0 ? 1 : 0), "the device is open exactly when OpenDriver succeeded");
        Require(nOpen != 0 || CMiscCommonProbe::Device(channel) != INVALID_HANDLE_VALUE, "open without a handle");

        // An open object stays as it is: no request, no second read of the version.
        const long cReads = r.cVersionReads;
        int nAgain = channel.OpenDriver();
        if (nOpen == 0)
            Require(nAgain == 0 && r.cVersionReads == cReads, "a second OpenDriver on an open object");
        Require(r.cOpenSets == 0 && r.cOpenKeys == 0, "OpenDriver keeps a set or key open");
        Require(r.cOpenDevices == (nAgain == 0 ? 1 : 0), "the device is open exactly when OpenDriver succeeded");

        BYTE abModel[20] = {};
        DWORD cbModel = sizeof(abModel);
        int nModel = channel.GetModelNumber(abModel, &cbModel);
        Require(nModel == 0 || nModel == 2 || nModel == 5 || nModel == 8 || nModel == 10, "GetModelNumber result");
        Require(nModel != 0 || (cbModel >= 12 && cbModel <= 19), "model length");
        if (channel.IsDriverTooOld())
            Require(nModel == 10, "the version gate lets a request through");

        channel.CloseDriver();
        Require(r.cEndSessions == 0, "an end-session request without a session");
        channel.CloseDriver();
        StandinHeapFailAt(0);
    }
    FuzzDriver::CheckAllReleased(cBlocks);
    return 0;
}
