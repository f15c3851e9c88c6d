// CMiscCommon::_Initialize: the authenticated Diffie-Hellman exchange with the driver in three
// phases ("Ini1", "Ini2", "Ini3") over IOCTL_MISC_SESSION.
//
//   Ini1  request 160: "Ini1", A (132), Nc (24)         reply 160: session id, B (132), Nd (24)
//   Ini2  request  28: "Ini2", session id, our proof     reply  20: the driver's proof
//   Ini3  request  24: "Ini3", session id, SK under KEK  reply   8: confirmation words under SK
#include "misc_common.h"

#include <strsafe.h>

#include "bignum.h"
#include "build_settings.h"
#include "capsule.h"
#include "handshake_keys.h"
#include "hdrand.h"
#include "outside.h"
#include "owners.h"
#include "sha1.h"

namespace MiscCommon {

// Position of the authentication key inside the constant block written by _Initialize.
#define AUTH_KEY_OFFSET 72

// Everything the handshake holds, kept together so that one wipe clears it on every path.
struct HANDSHAKE_STATE {
    BYTE abConstants[128];
    uint32_t adwX[HANDSHAKE_EXPONENT_WORDS];
    uint32_t adwA[HANDSHAKE_WORDS];
    uint32_t adwB[HANDSHAKE_WORDS];
    uint32_t adwZ[HANDSHAKE_WORDS];
    BYTE abNc[HANDSHAKE_NONCE_BYTES];
    BYTE abIni1Request[160];
    BYTE abIni1Reply[160];
    BYTE abIni2Request[28];
    BYTE abIni2Reply[20];
    BYTE abIni3Request[24];
    BYTE abIni3Reply[8];
    BYTE abDriverProof[HANDSHAKE_PROOF_BYTES];
    BYTE abUpdaterProof[HANDSHAKE_PROOF_BYTES];
    BYTE abKek[HANDSHAKE_KEY_BYTES];
    BYTE abSessionKey[HANDSHAKE_KEY_BYTES];
    Sha1Context sha;
};

namespace {

// The authentication key lives inside a block of other constants, never as a value of its own.
void WriteConstantBlock(BYTE* pBlock)
{
    const BYTE abBlock[128] = {
        0x1F, 0x5F, 0xAC, 0x4F, 0x0A, 0x09, 0xCD, 0xB2, 0xFF, 0xE5, 0x2C, 0x47, 0x05, 0x2E, 0x4E, 0xC3,
        0xD0, 0x3F, 0x71, 0xA0, 0x95, 0x25, 0x62, 0xEE, 0xC6, 0x37, 0x3D, 0x7C, 0x14, 0x0B, 0x31, 0x45,
        0x68, 0xD5, 0x22, 0x77, 0x47, 0xD4, 0x5D, 0x75, 0xDC, 0x67, 0x1B, 0x54, 0x99, 0xA6, 0xFB, 0x1F,
        0xA3, 0xF5, 0x49, 0x4D, 0x72, 0xD7, 0x73, 0xC5, 0xED, 0xBB, 0x37, 0xFE, 0xFC, 0x96, 0xB0, 0x94,
        0x6A, 0xA6, 0xA3, 0xBB, 0x3A, 0x8F, 0x45, 0x92,
        BUILD_AUTH_KEY_BYTES,
        0x26, 0xE8, 0xAD, 0xBF, 0x2B, 0xFD, 0xF2, 0x75, 0x45, 0x36, 0xF4, 0x83, 0xD0, 0x44, 0xEC, 0xD4,
        0x18, 0xEB, 0x55, 0x51, 0xE9, 0x60, 0xA2, 0xFF, 0xDE, 0x61, 0x1C, 0x1E, 0x1D, 0x1E, 0xEB, 0xD2,
        0x6D, 0x09, 0x84, 0x7D, 0x2A, 0x80, 0xCA, 0x33,
    };
    static_assert(sizeof(abBlock) == 128, "the constant block is 128 bytes");
    CopyMemory(pBlock, abBlock, sizeof(abBlock));
}

void StoreTag(BYTE* p, const char* pszTag)
{
    CopyMemory(p, pszTag, 4);
}

// The parts of the driver's Ini1 reply: session id (4), B (132), Nd (24).
const BYTE* IniSessionId(const HANDSHAKE_STATE* pS)
{
    return pS->abIni1Reply;
}

const BYTE* IniB(const HANDSHAKE_STATE* pS)
{
    return pS->abIni1Reply + 4;
}

const BYTE* IniNd(const HANDSHAKE_STATE* pS)
{
    return pS->abIni1Reply + 136;
}

}  // namespace

int CMiscCommon::_Initialize()
{
    HANDSHAKE_STATE state;
    int nResult = _RunHandshake(&state);
    DWORD dwError = GetLastError();
    SecureZeroMemory(&state, sizeof(state));
    SetLastError(dwError);
    return nResult;
}

// The sequence of the phases. Once the driver has assigned a session, the session's owner ends
// it on every failure; the cipher context's owner is declared before it, so that a failing phase
// ends the session first and then wipes and frees the context.
int CMiscCommon::_RunHandshake(HANDSHAKE_STATE* pS)
{
    ZeroMemory(pS, sizeof(*pS));
    WriteConstantBlock(pS->abConstants);

    if (IsDriverTooOld())
        return MISC_OLD_DRIVER;

    // A session that is already up is kept; a second one would leak the first.
    if (_pBlowfish)
        return MISC_SUCCESS;

    if (!_DriverHasSessions()) {
        _bEncrypted = FALSE;
        return MISC_SUCCESS;
    }

    int nResult = _DrawSecrets(pS);
    if (nResult != MISC_SUCCESS)
        return nResult;
    nResult = _ExchangeIni1(pS);
    if (nResult != MISC_SUCCESS)
        return nResult;

    CCipherContext cipher;
    CDriverSession session(_hDevice, LoadLe32(pS->abIni1Reply));

    nResult = _ComputeProofs(pS);
    if (nResult == MISC_SUCCESS)
        nResult = _ExchangeIni2(pS);
    if (nResult == MISC_SUCCESS)
        nResult = _DeriveKeyEncryptionKey(pS);
    if (nResult == MISC_SUCCESS)
        nResult = _ExchangeIni3(pS, &cipher);
    if (nResult == MISC_SUCCESS)
        nResult = _CheckConfirmation(pS, &cipher);
    if (nResult != MISC_SUCCESS)
        return nResult;

    _dwSessionId = session.Detach();
    _pBlowfish = cipher.Detach();
    _dwSequence = 0;
    return MISC_SUCCESS;
}

// The probe: only the last-error value counts. It is cleared first so that a value left over
// from an earlier call cannot switch the channel to clear text.
BOOL CMiscCommon::_DriverHasSessions()
{
    DWORD cbReturned = 0;
    SetLastError(ERROR_SUCCESS);
    Outside::DeviceIoControl(_hDevice, IOCTL_MISC_SESSION, NULL, 0, NULL, 0, &cbReturned, NULL);
    return GetLastError() != ERROR_NOT_SUPPORTED;
}

// The random source, our secret exponent x, our nonce Nc and our public value A.
// Draw order: three words of x, five of Nc, later four of SK.
int CMiscCommon::_DrawSecrets(HANDSHAKE_STATE* pS)
{
    // The random source is ours, not the driver's: its failure is told apart (IsOwnFailure).
    if (!hdrand_init()) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: hdrand_init failed");
        SetLastError(ERROR_INTERNAL_ERROR);
        return MISC_FAILED;
    }
    int cFailures = 0;
    while (hdrand_test() == -1) {
        if (++cFailures >= 16) {
            _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: hdrand_test failed 16 times");
            SetLastError(ERROR_INTERNAL_ERROR);
            return MISC_FAILED;
        }
    }

    for (int i = 0; i < 3; i++)
        pS->adwX[i] = hdrand_get();
    pS->adwX[3] = 0;
    for (int i = 0; i < 5; i++)
        StoreLe32(pS->abNc + 4 * i, hdrand_get());

    if (!pow2mod(pS->adwA, HANDSHAKE_WORDS, pS->adwX, HANDSHAKE_EXPONENT_WORDS, g_adwHandshakePrime,
                 HANDSHAKE_WORDS)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: pow2mod failed.");
        return MISC_FAILED;
    }
    return MISC_SUCCESS;
}

// Ini1: our public value and nonce; the driver assigns the session and sends B and Nd.
int CMiscCommon::_ExchangeIni1(HANDSHAKE_STATE* pS)
{
    StoreTag(pS->abIni1Request, "Ini1");
    HandshakeBytesFromWords(pS->abIni1Request + 4, pS->adwA, HANDSHAKE_WORDS);
    CopyMemory(pS->abIni1Request + 136, pS->abNc, HANDSHAKE_NONCE_BYTES);
    DWORD cbReturned = 0;
    if (!Outside::DeviceIoControl(_hDevice, IOCTL_MISC_SESSION, pS->abIni1Request, sizeof(pS->abIni1Request),
                                  pS->abIni1Reply, sizeof(pS->abIni1Reply), &cbReturned, NULL) ||
        cbReturned != sizeof(pS->abIni1Reply)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: DeviceIoControl failed.");
        return MISC_FAILED;
    }
    return MISC_SUCCESS;
}

// Both proofs, from the authentication key, the nonces and the public values.
int CMiscCommon::_ComputeProofs(HANDSHAKE_STATE* pS)
{
    CWipedHeapBlock<BYTE> work;
    if (!work.Allocate(2 * HANDSHAKE_VALUE_BYTES, HEAP_ZERO_MEMORY)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: HeapAlloc (phase2) failed.");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return MISC_NO_MEMORY;
    }
    const BYTE* pAuthKey = pS->abConstants + AUTH_KEY_OFFSET;
    HandshakeProofs(&pS->sha, pAuthKey, pS->abNc, IniNd(pS), pS->abIni1Request + 4, IniB(pS), work.Get(),
                    pS->abDriverProof, pS->abUpdaterProof);
    return MISC_SUCCESS;
}

// Ini2: our proof; the driver answers with its own, which we check before trusting anything.
int CMiscCommon::_ExchangeIni2(HANDSHAKE_STATE* pS)
{
    StoreTag(pS->abIni2Request, "Ini2");
    CopyMemory(pS->abIni2Request + 4, IniSessionId(pS), 4);
    CopyMemory(pS->abIni2Request + 8, pS->abUpdaterProof, HANDSHAKE_PROOF_BYTES);
    DWORD cbReturned = 0;
    if (!Outside::DeviceIoControl(_hDevice, IOCTL_MISC_SESSION, pS->abIni2Request, sizeof(pS->abIni2Request),
                                  pS->abIni2Reply, sizeof(pS->abIni2Reply), &cbReturned, NULL) ||
        cbReturned != sizeof(pS->abIni2Reply)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: DeviceIoControl (phase2) failed.");
        return MISC_FAILED;
    }
    if (memcmp(pS->abIni2Reply, pS->abDriverProof, HANDSHAKE_PROOF_BYTES) != 0) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: Driver Authentication Failed.");
        return MISC_NOT_FOUND;
    }
    return MISC_SUCCESS;
}

// The shared secret from B and x, and the key-encryption key from it.
int CMiscCommon::_DeriveKeyEncryptionKey(HANDSHAKE_STATE* pS)
{
    HandshakeWordsFromBytes(pS->adwB, IniB(pS), HANDSHAKE_WORDS);
    if (!HandshakeSharedSecret(pS->adwZ, pS->adwB, pS->adwX)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: Key Encryption Key calculation failed.");
        return MISC_NOT_FOUND;
    }
    HandshakeKeyEncryptionKey(&pS->sha, pS->adwZ, pS->abKek);
    return MISC_SUCCESS;
}

// Ini3: a fresh session key, wrapped under KEK block by block. The KEK's schedule is wiped before
// the request goes out.
int CMiscCommon::_ExchangeIni3(HANDSHAKE_STATE* pS, CCipherContext* pCipher)
{
    static_assert(sizeof(BlowfishContext) == 4168, "the cipher context is 4168 bytes");
    if (!pCipher->Allocate(sizeof(BlowfishContext), HEAP_ZERO_MEMORY)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: HeapAlloc (phase3) failed.");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return MISC_NO_MEMORY;
    }
    BlowfishContext* pBlowfish = pCipher->Get();
    if (!BlowfishInitialize(pBlowfish, pS->abKek, HANDSHAKE_KEY_BYTES)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: BlowfishInitialize (1st time) failed.");
        return MISC_FAILED;
    }

    for (int i = 0; i < 4; i++)
        StoreLe32(pS->abSessionKey + 4 * i, hdrand_get());
    StoreTag(pS->abIni3Request, "Ini3");
    CopyMemory(pS->abIni3Request + 4, IniSessionId(pS), 4);
    CopyMemory(pS->abIni3Request + 8, pS->abSessionKey, HANDSHAKE_KEY_BYTES);
    BOOL bEnciphered = TRUE;
    for (int iBlock = 0; iBlock < 2; iBlock++) {
        BYTE* pBlock = pS->abIni3Request + 8 + 8 * iBlock;
        uint32_t dwL = LoadLe32(pBlock);
        uint32_t dwR = LoadLe32(pBlock + 4);
        if (!BlowfishEncipher(pBlowfish, &dwL, &dwR))
            bEnciphered = FALSE;
        StoreLe32(pBlock, dwL);
        StoreLe32(pBlock + 4, dwR);
    }
    SecureZeroMemory(pBlowfish, sizeof(BlowfishContext));
    if (!bEnciphered) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: BlowfishEncipher failed.");
        return MISC_FAILED;
    }

    DWORD cbReturned = 0;
    if (!Outside::DeviceIoControl(_hDevice, IOCTL_MISC_SESSION, pS->abIni3Request, sizeof(pS->abIni3Request),
                                  pS->abIni3Reply, sizeof(pS->abIni3Reply), &cbReturned, NULL) ||
        cbReturned != sizeof(pS->abIni3Reply)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: DeviceIoControl (phase3) failed.");
        return MISC_FAILED;
    }
    return MISC_SUCCESS;
}

// The driver's confirmation words, under the session key: the context becomes the session's.
int CMiscCommon::_CheckConfirmation(HANDSHAKE_STATE* pS, CCipherContext* pCipher)
{
    BlowfishContext* pBlowfish = pCipher->Get();
    if (!BlowfishInitialize(pBlowfish, pS->abSessionKey, HANDSHAKE_KEY_BYTES)) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: BlowfishInitialize (2nd time) failed.");
        return MISC_FAILED;
    }
    uint32_t dwWord1 = LoadLe32(pS->abIni3Reply);
    uint32_t dwWord2 = LoadLe32(pS->abIni3Reply + 4);
    if (!BlowfishDecipher(pBlowfish, &dwWord1, &dwWord2) || dwWord1 != BUILD_CONFIRM_WORD_1 ||
        dwWord2 != BUILD_CONFIRM_WORD_2) {
        _SetErrorText(L"MiscCommon::CMiscCommon::_Initialize: BlowfishDecipher failed.");
        return MISC_FAILED;
    }
    return MISC_SUCCESS;
}

}  // namespace MiscCommon
