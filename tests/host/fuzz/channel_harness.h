// What the channel's fuzz targets share: white-box access to CMiscCommon, the canned answers
// that open the device as the simulated driver does, a fixed random seed (so that a recorded
// handshake replays), and the checks that every exchange must leave the driver and the heap as
// it found them.
#pragma once

#include <windows.h>

#include <string>

#include "answer_stream.h"
#include "misc_common.h"

namespace MiscCommon {

class CMiscCommonProbe {
public:
    static HANDLE Device(const CMiscCommon& m) { return m._hDevice; }
    static const int* Version(const CMiscCommon& m) { return m._nVersion; }
    static const BlowfishContext* Cipher(const CMiscCommon& m) { return m._pBlowfish; }
    static BOOL Encrypted(const CMiscCommon& m) { return m._bEncrypted; }
    // A session as _Initialize leaves it, without the exchange: the cipher is copied onto the
    // object's heap.
    static bool InstallSession(CMiscCommon& m, const BlowfishContext& cipher, DWORD dwSessionId);
    static void InstallPlain(CMiscCommon& m) { m._bEncrypted = FALSE; }
};

}  // namespace MiscCommon

using MiscCommon::CMiscCommon;
using MiscCommon::CMiscCommonProbe;

// The simulated driver's device path and a version text, as the answers of OpenDriver.
void WriteOpenAnswers(CAnswerWriter& w, const std::wstring& strVersion);
// The same for "1.0.8.0", built once.
const CAnswerWriter& DefaultOpenAnswers();

// The session key of the targets that start inside a session, and its cipher.
extern const BYTE g_abFuzzSessionKey[16];
const BlowfishContext& FuzzSessionCipher();

// hdrand's seed for every channel target and the seed generator: fixed bytes, so that x, the
// nonce and the session key are the same in every run.
void UseFixedRandomSeed();

// Aborts with the text when the condition is false.
void Require(bool bCondition, const char* pszWhat);
