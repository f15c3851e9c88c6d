/*
 * Brings a channel into a known state for the fuzz targets. WriteOpenAnswers writes the answers
 * that carry OpenDriver through to an open device, and InstallSession then gives the object a
 * cipher and session id without a handshake. DefaultOpenAnswers and FuzzSessionCipher build their
 * object on the first call and return the same one afterwards. UseFixedRandomSeed must run before
 * the first seed is drawn, because HdrandSeedSource looks at the flag on each call.
 */
#include "channel_harness.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include <setupapi.h>

#include "hdrand_seed.h"

namespace MiscCommon {

bool CMiscCommonProbe::InstallSession(CMiscCommon& m, const BlowfishContext& cipher, DWORD dwSessionId)
{
    // Call this on an object that holds no cipher, as the old pointer is overwritten and not
    // freed. If the allocation fails, m is left unchanged. _bEncrypted is not touched in either
    // case.
    BlowfishContext* p = (BlowfishContext*)HeapAlloc(GetProcessHeap(), 0, sizeof(BlowfishContext));
    if (!p)
        return false;
    *p = cipher;
    m._pBlowfish = p;
    m._dwSessionId = dwSessionId;
    m._dwSequence = 0;
    return true;
}

}  // namespace MiscCommon

namespace {

const wchar_t g_szSimDevicePath[] = L"\\\\?\\ROOT#SYSTEM#0001#{6B0E4A31-2D7C-4F59-9C3E-81A4D2F07B15}";

bool FixedSeed(HdrandSeed* pSeed)
{
    for (size_t i = 0; i < sizeof(pSeed->abCounter); i++)
        pSeed->abCounter[i] = (uint8_t)(0x11 * i);
    for (size_t i = 0; i < sizeof(pSeed->abTime); i++)
        pSeed->abTime[i] = (uint8_t)(0x07 + 3 * i);
    for (size_t i = 0; i < sizeof(pSeed->abSystem); i++)
        pSeed->abSystem[i] = (uint8_t)(0xC3 ^ (29 * i));
    return true;
}

bool g_bFixedSeed;   // set by UseFixedRandomSeed

}  // namespace

// Replaces the library's seed source in the fuzz programs (hdrand_seed.h).
bool HdrandSeedSource(HdrandSeed* pSeed)
{
    return g_bFixedSeed ? FixedSeed(pSeed) : HdrandPlatformSeed(pSeed);
}

const BYTE g_abFuzzSessionKey[16] = {0x5A, 0x17, 0xC2, 0x9E, 0x40, 0x88, 0x3D, 0x61,
                                     0xF0, 0x2B, 0x76, 0xA9, 0x14, 0xDE, 0x53, 0x07};

// The stream carries no tags, so these fields must stay in the order in which OpenDriver makes its
// calls.
void WriteOpenAnswers(CAnswerWriter& w, const std::wstring& strVersion)
{
    const DWORD cchPath = (DWORD)wcslen(g_szSimDevicePath);
    w.Byte(1);  // the set
    w.Dword(0);
    w.Byte(1);  // the first interface
    w.Dword(0);
    // The size counts the terminator, the character count below does not: 59 characters are
    // announced as room for 60, and the simulated call appends the terminator itself.
    w.Dword((uint32_t)(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + sizeof(WCHAR) * (cchPath + 1)));
    w.Dword(ERROR_INSUFFICIENT_BUFFER);
    w.Byte(1);  // the record
    w.Dword(0);
    w.Word((uint16_t)cchPath);
    for (DWORD i = 0; i < cchPath; i++)
        w.Word((uint16_t)g_szSimDevicePath[i]);
    w.Byte(1);  // the driver's key
    w.Dword(0);
    w.Dword(ERROR_SUCCESS);  // "DriverVersion"
    w.Word((uint16_t)(2 * (strVersion.size() + 1)));
    for (size_t i = 0; i <= strVersion.size(); i++)
        w.Word(i < strVersion.size() ? (uint16_t)strVersion[i] : 0);
    w.Byte(1);  // the device
    w.Dword(0);
}

const CAnswerWriter& DefaultOpenAnswers()
{
    static CAnswerWriter s_answers;
    if (s_answers.Data().empty())
        WriteOpenAnswers(s_answers, L"1.0.8.0");
    return s_answers;
}

const BlowfishContext& FuzzSessionCipher()
{
    static BlowfishContext s_cipher;
    static bool s_bReady = false;
    if (!s_bReady) {
        BlowfishInitialize(&s_cipher, g_abFuzzSessionKey, sizeof(g_abFuzzSessionKey));
        s_bReady = true;
    }
    return s_cipher;
}

void UseFixedRandomSeed()
{
    g_bFixedSeed = true;
}

void Require(bool bCondition, const char* pszWhat)
{
    if (!bCondition) {
        fprintf(stderr, "broken: %s\n", pszWhat);
        abort();
    }
}
