// Shared pieces of the driver channel's tests: white-box access to CMiscCommon and a fixture
// that starts every test from a fresh simulated driver and ends it with every key block back.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_sim.h"
#include "key_heap_watch.h"
#include "misc_common.h"

namespace MiscCommon {

class CMiscCommonProbe {
public:
    static HANDLE Device(const CMiscCommon& m) { return m._hDevice; }
    static DWORD SessionId(const CMiscCommon& m) { return m._dwSessionId; }
    static DWORD Sequence(const CMiscCommon& m) { return m._dwSequence; }
    static const BlowfishContext* Cipher(const CMiscCommon& m) { return m._pBlowfish; }
    static BOOL Encrypted(const CMiscCommon& m) { return m._bEncrypted; }
    static const int* Version(const CMiscCommon& m) { return m._nVersion; }
    static LPCWSTR VersionText(const CMiscCommon& m) { return m._szVersion; }
    static BYTE* InitializeMessageCapsule(CMiscCommon& m, const void* p, DWORD cb)
    {
        return m._InitializeMessageCapsule(p, cb);
    }
    static int Encrypt(CMiscCommon& m, BYTE* p, DWORD cb) { return m._Encrypt(p, cb); }
    static int Decrypt(CMiscCommon& m, BYTE* p, DWORD cb) { return m._Decrypt(p, cb); }
};

}  // namespace MiscCommon

using MiscCommon::CMiscCommon;
using MiscCommon::CMiscCommonProbe;

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override { SimDriver::Reset(); }
    // Every key block a test had handed out must have gone back wiped (key_heap_watch.h).
    void TearDown() override
    {
        SimDriver::Reset();
        ExpectEveryKeyBlockReturned();
    }

    static std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const SimDriver::DriverRequest& r : SimDriver::Requests())
            lines.push_back(r.strLine);
        return lines;
    }

    static size_t CountCode(DWORD dwCode) { return SimDriver::RequestsWithCode(dwCode).size(); }

    // Open plus handshake, asserting both succeed; the record starts empty afterwards.
    static void OpenSession(CMiscCommon& m)
    {
        ASSERT_EQ(0, m.OpenDriver());
        ASSERT_EQ(0, m._Initialize());
        SimDriver::ClearRequests();
    }

    static void ExpectNoLeakedHandles()
    {
        EXPECT_EQ(0, SimDriver::OpenDeviceSetCount());
        EXPECT_EQ(0, SimDriver::OpenKeyCount());
    }
};

inline std::wstring Text(const CMiscCommon& m)
{
    return m.GetLastErrorText();
}
