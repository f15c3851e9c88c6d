// The simulated driver's side of the session handshake and of message capsules, from the wire
// formats: it checks what it can of every message (tags, lengths, the session identifier, the
// updater's proof, the capsule layout and the request record) and refuses what is wrong.
#include <stdio.h>
#include <string.h>

#include <string>

#include "bignum.h"
#include "blowfish.h"
#include "build_settings.h"
#include "byte_order.h"
#include "driver_internal.h"
#include "sha1.h"

namespace SimDriver {
namespace {

// The second Oakley group's prime (RFC 2409), 33 little-endian words.
const uint32_t g_adwPrime[33] = {
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xECE65381u, 0x49286651u, 0x7C4B1FE6u, 0xAE9F2411u, 0x5A899FA5u,
    0xEE386BFBu, 0xF406B7EDu, 0x0BFF5CB6u, 0xA637ED6Bu, 0xF44C42E9u, 0x625E7EC6u, 0xE485B576u,
    0x6D51C245u, 0x4FE1356Du, 0xF25F1437u, 0x302B0A6Du, 0xCD3A431Bu, 0xEF9519B3u, 0x8E3404DDu,
    0x514A0879u, 0x3B139B22u, 0x020BBEA6u, 0x8A67CC74u, 0x29024E08u, 0x80DC1CD1u, 0xC4C6628Bu,
    0x2168C234u, 0xC90FDAA2u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00000000u,
};

const BYTE g_abAuthKey[16] = {BUILD_AUTH_KEY_BYTES};

// Used in two ways by HandleCapsule: a request asking for a longer reply is refused, while a
// longer configured reply length is cut to this.
const DWORD kMaxReplyPayload = 0x10000;

void WordsFromBytes(uint32_t* pw, const BYTE* pb, int cWords)
{
    for (int i = 0; i < cWords; i++)
        pw[i] = LoadLe32(pb + 4 * i);
}

void BytesFromWords(BYTE* pb, const uint32_t* pw, int cWords)
{
    for (int i = 0; i < cWords; i++)
        StoreLe32(pb + 4 * i, pw[i]);
}

// 1 < value < p - 1, compared word by word from the top.
bool InGroup(const BYTE* pValue)
{
    uint32_t adw[33];
    WordsFromBytes(adw, pValue, 33);
    // The first differing word decides. p - 1 itself matches all the way down to word 0 and is
    // refused there; since the prime's word 32 is 0, a value with anything in its top four bytes
    // is refused at once.
    for (int i = 32; i >= 0; i--) {
        uint32_t dwLimit = g_adwPrime[i] - (i == 0 ? 1 : 0);
        if (adw[i] < dwLimit)
            break;
        if (adw[i] > dwLimit || i == 0)
            return false;
    }
    // The upper bound holds by now, so only 0 and 1 remain to be excluded: any nonzero higher word
    // settles it, otherwise word 0 must exceed 1.
    for (int i = 32; i >= 1; i--)
        if (adw[i])
            return true;
    return adw[0] > 1;
}

void Hmac(const BYTE* pKey, DWORD cbKey, const BYTE* p1, DWORD cb1, const BYTE* p2, DWORD cb2, BYTE* pOut)
{
    // The two parts are joined without a separator or lengths, so their order matters to the
    // result.
    std::vector<BYTE> data(p1, p1 + cb1);
    data.insert(data.end(), p2, p2 + cb2);
    Sha1Context ctx;
    HmacSha1(&ctx, pKey, cbKey, data.data(), (uint32_t)data.size(), pOut);
}

// Returns FALSE so that handlers can record a refusal and leave in one statement. The error code
// is set last, after the string copy, so that nothing in between can replace it.
BOOL Refuse(DriverRequest& request, const std::string& line, DWORD dwError)
{
    request.strLine = line;
    request.bAccepted = FALSE;
    SetLastError(dwError);
    return FALSE;
}

// The reply, cut short or padded out to the configured length.
BOOL ReplyOfLength(const BYTE* pReply, DWORD cbTrue, DWORD cbSend, LPVOID pOut, DWORD cbOut, LPDWORD pcbReturned)
{
    std::vector<BYTE> bytes(pReply, pReply + cbTrue);
    // A shorter cbSend drops the tail and a longer one appends 0xC3 bytes. With a true length of
    // 20, cbSend 24 sends the 20 bytes and four of 0xC3.
    bytes.resize(cbSend, 0xC3);
    return CompleteWithReply(bytes.data(), cbSend, pOut, cbOut, pcbReturned);
}

std::string Format(const char* pszFormat, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0)
{
    // Callers may pass more values than the format uses, as snprintf ignores surplus arguments.
    // Text beyond 159 characters is cut.
    char sz[160];
    snprintf(sz, sizeof(sz), pszFormat, a, b, c, d);
    return sz;
}

}  // namespace

// Runs the handshake as a state machine on nPhase: Ini1 starts afresh from any phase, Ini2 needs
// phase 1 and Ini3 needs phase 2. A refused length, public value, identifier or proof leaves the
// session as it was.
BOOL HandleSession(DriverRequest& request, LPVOID pOut, DWORD cbOut, LPDWORD pcbReturned)
{
    DriverState& s = State();
    SessionState& ss = s.session;
    const DriverConfig& c = s.config;
    const std::vector<BYTE>& in = request.input;

    // Empty input only asks whether sessions are supported. It bypasses Refuse, so the recorded
    // line stays "SESSION probe" even when the answer is a failure.
    if (in.empty()) {
        request.strLine = "SESSION probe";
        if (!c.bSession) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        return TRUE;
    }
    if (!c.bSession)
        return Refuse(request, "REJECTED SESSION unsupported", ERROR_NOT_SUPPORTED);
    if (in.size() < 4)
        return Refuse(request, "REJECTED SESSION short", ERROR_INVALID_PARAMETER);
    std::string tag((const char*)in.data(), 4);

    if (tag == "Ini1") {
        // Tag (4), public value A (132) and the updater's random bytes (24) make 160.
        if (in.size() != 160)
            return Refuse(request, "REJECTED Ini1 length", ERROR_INVALID_PARAMETER);
        if (!InGroup(in.data() + 4))
            return Refuse(request, "REJECTED Ini1 public value", ERROR_INVALID_PARAMETER);
        // A new exchange replaces whatever session this handle had.
        SecureZeroMemory(&ss, sizeof(ss));
        ss.dwId = s.dwNextSessionId++;
        // Three of the four words are filled; the wipe above left adwY[3] at 0, so y is below 2^96
        // although four words are passed to the arithmetic.
        for (int i = 0; i < 3; i++)
            ss.adwY[i] = DriverRandom();
        uint32_t adwB[33] = {};
        if (!pow2mod(adwB, 33, ss.adwY, 4, g_adwPrime, 33))
            return Refuse(request, "REJECTED Ini1 arithmetic", ERROR_INTERNAL_ERROR);
        memcpy(ss.abA, in.data() + 4, 132);
        memcpy(ss.abNc, in.data() + 136, 24);
        BytesFromWords(ss.abBTrue, adwB, 33);
        memcpy(ss.abB, ss.abBTrue, 132);
        // Byte 131 holds bits 1048 to 1055, so 0x80 sets bit 1055. The change goes into abB, the
        // copy that is both sent and hashed in the proofs, so both sides still hash the same
        // bytes.
        if (c.bTopBitB)
            ss.abB[131] |= 0x80;
        for (int i = 0; i < 24; i++)
            ss.abNd[i] = (BYTE)DriverRandom();
        // The phase advances before the reply is delivered, so a caller whose buffer is too small
        // still leaves a session waiting for Ini2.
        ss.bActive = TRUE;
        ss.nPhase = 1;

        BYTE abReply[160];
        StoreLe32(abReply, ss.dwId);
        memcpy(abReply + 4, ss.abB, 132);
        memcpy(abReply + 136, ss.abNd, 24);
        request.strLine = "SESSION Ini1";
        return ReplyOfLength(abReply, sizeof(abReply), c.cbIni1Reply, pOut, cbOut, pcbReturned);
    }

    if (tag == "Ini2") {
        // Tag (4), session identifier (4) and the updater's HMAC-SHA1 proof (20) make 28.
        if (in.size() != 28)
            return Refuse(request, "REJECTED Ini2 length", ERROR_INVALID_PARAMETER);
        if (ss.nPhase != 1 || LoadLe32(in.data() + 4) != ss.dwId)
            return Refuse(request, "REJECTED Ini2 session", ERROR_INVALID_PARAMETER);
        BYTE abAuthKey[16];
        memcpy(abAuthKey, g_abAuthKey, sizeof(abAuthKey));
        // Changing one bit of the local copy gives a different K1, so a proof made with the
        // configured key fails the comparison below.
        if (c.bOtherAuthKey)
            abAuthKey[15] ^= 0x80;
        // K1 is keyed by the authentication key and covers both sides' random bytes, which ties
        // both proofs to this exchange.
        Hmac(abAuthKey, 16, ss.abNc, 24, ss.abNd, 24, ss.abK1);
        BYTE abExpected[20];
        Hmac(ss.abK1, 20, ss.abA, 132, ss.abB, 132, abExpected);
        if (memcmp(abExpected, in.data() + 8, 20) != 0)
            return Refuse(request, "SESSION Ini2 bad-proof", ERROR_ACCESS_DENIED);
        ss.nPhase = 2;
        BYTE abProof[20];
        // B comes before A here, the reverse of the updater's proof, so sending the updater's own
        // proof back would not pass for the driver's.
        Hmac(ss.abK1, 20, ss.abB, 132, ss.abA, 132, abProof);
        // Spoils only the bytes sent. The phase is already 2, so the driver would still take an
        // Ini3 after this.
        if (c.iBadProofByte >= 0 && c.iBadProofByte < 20)
            abProof[c.iBadProofByte] ^= 0x01;
        request.strLine = "SESSION Ini2 ok";
        return ReplyOfLength(abProof, sizeof(abProof), c.cbIni2Reply, pOut, cbOut, pcbReturned);
    }

    if (tag == "Ini3") {
        // Tag (4), session identifier (4) and the enciphered 16-byte session key make 24.
        if (in.size() != 24)
            return Refuse(request, "REJECTED Ini3 length", ERROR_INVALID_PARAMETER);
        if (ss.nPhase != 2 || LoadLe32(in.data() + 4) != ss.dwId)
            return Refuse(request, "REJECTED Ini3 session", ERROR_INVALID_PARAMETER);
        uint32_t adwA[33], adwZ[33] = {};
        WordsFromBytes(adwA, ss.abA, 33);
        // A^y mod p is the Diffie-Hellman secret, the same value the updater gets by raising B to
        // its own exponent.
        if (!powmod(adwZ, 33, adwA, 33, ss.adwY, 4, g_adwPrime, 33))
            return Refuse(request, "REJECTED Ini3 arithmetic", ERROR_INTERNAL_ERROR);
        BYTE abZ[132], abDigest[20];
        BytesFromWords(abZ, adwZ, 33);
        Sha1Context sha;
        Sha1Initialize(&sha);
        // The hash covers all 132 little-endian bytes, including the zero top word. Both sides
        // must use this fixed width or their keys differ.
        Sha1Update(&sha, abZ, sizeof(abZ));
        Sha1Final(&sha);
        Sha1GetDigest(&sha, abDigest);
        BlowfishContext kek;
        // Only the first 16 of the 20 digest bytes form the key that unwraps the session key.
        BlowfishInitialize(&kek, abDigest, 16);
        BYTE abSessionKey[16];
        // Each 8-byte block is deciphered on its own, without chaining: bytes 8 to 15 of the
        // message, then 16 to 23.
        for (int i = 0; i < 2; i++) {
            uint32_t dwL = LoadLe32(in.data() + 8 + 8 * i), dwR = LoadLe32(in.data() + 12 + 8 * i);
            BlowfishDecipher(&kek, &dwL, &dwR);
            StoreLe32(abSessionKey + 8 * i, dwL);
            StoreLe32(abSessionKey + 8 * i + 4, dwR);
        }
        BlowfishInitialize(&ss.cipher, abSessionKey, 16);
        SecureZeroMemory(&kek, sizeof(kek));
        SecureZeroMemory(abSessionKey, sizeof(abSessionKey));
        ss.nPhase = 3;
        ss.cCapsules = 0;

        uint32_t dwL = BUILD_CONFIRM_WORD_1, dwR = BUILD_CONFIRM_WORD_2;
        // The bit is flipped before enciphering, so the updater deciphers a block that differs
        // from the expected words in just that bit.
        if (c.bBadConfirm)
            dwR ^= 0x00010000;
        BlowfishEncipher(&ss.cipher, &dwL, &dwR);
        BYTE abReply[8];
        StoreLe32(abReply, dwL);
        StoreLe32(abReply + 4, dwR);
        request.strLine = c.bBadConfirm ? "SESSION Ini3 bad-confirm" : "SESSION Ini3 ok";
        return ReplyOfLength(abReply, sizeof(abReply), c.cbIni3Reply, pOut, cbOut, pcbReturned);
    }

    return Refuse(request, "REJECTED SESSION tag", ERROR_INVALID_PARAMETER);
}

BOOL HandleCapsule(DriverRequest& request, LPVOID pOut, DWORD cbOut, LPDWORD pcbReturned)
{
    DriverState& s = State();
    SessionState& ss = s.session;
    DriverConfig& c = s.config;
    // A copy, because deciphering works in place and request.input must keep the bytes as they
    // arrived.
    std::vector<BYTE> in = request.input;

    if (in.size() < 16)
        return Refuse(request, "REJECTED CAPSULE short", ERROR_INVALID_PARAMETER);
    DWORD cbPayload = LoadLe32(in.data());
    DWORD cbSize = LoadLe32(in.data() + 4);
    DWORD dwSession = LoadLe32(in.data() + 8);
    // 12 header bytes, the payload rounded up to 8, and a zero word of 4. A payload of 30 gives 32
    // + 16 = 48.
    DWORD cbExpected = cbPayload == 0 ? 16 : ((cbPayload + 7) / 8) * 8 + 16;
    // The order matters: the first test rejects lengths whose rounding could have wrapped, and
    // cbSize must match the real size before it is used to find the last word.
    if (cbPayload > 0x100000 || cbSize != in.size() || cbSize != cbExpected || LoadLe32(in.data() + cbSize - 4) != 0)
        return Refuse(request, "REJECTED CAPSULE layout", ERROR_INVALID_PARAMETER);

    const BOOL bEncrypted = c.bSession;
    if (bEncrypted) {
        if (ss.nPhase != 3 || dwSession != ss.dwId)
            return Refuse(request, "REJECTED CAPSULE no session", ERROR_ACCESS_DENIED);
        // Covers payload and padding only; the header and the closing zero word travel in clear. A
        // size of 48 gives four blocks.
        for (DWORD i = 0; i < (cbSize - 16) / 8; i++) {
            BYTE* pBlock = in.data() + 12 + 8 * i;
            uint32_t dwL = LoadLe32(pBlock), dwR = LoadLe32(pBlock + 4);
            BlowfishDecipher(&ss.cipher, &dwL, &dwR);
            StoreLe32(pBlock, dwL);
            StoreLe32(pBlock + 4, dwR);
        }
    } else if (dwSession != 0) {
        return Refuse(request, "REJECTED CAPSULE session in clear", ERROR_INVALID_PARAMETER);
    }
    // Filled before the remaining checks, so a capsule refused below still shows its payload in
    // the record.
    request.payload.assign(in.begin() + 12, in.begin() + 12 + cbPayload);
    // With a payload of 30 and a size of 48, bytes 42 and 43 must be zero.
    for (DWORD i = 12 + cbPayload; i < cbSize - 4; i++)
        if (in[i] != 0)
            return Refuse(request, "REJECTED CAPSULE padding", ERROR_INVALID_PARAMETER);

    // The encapsulated request record.
    const std::vector<BYTE>& rec = request.payload;
    // 20 bytes of fields and a closing zero word are the least a record can have; the request
    // bytes lie between them.
    if (rec.size() < 24)
        return Refuse(request, "REJECTED CAPSULE record", ERROR_INVALID_PARAMETER);
    DWORD dwSequence = LoadLe32(&rec[0]);
    DWORD cbRequest = LoadLe32(&rec[12]);
    DWORD cbReply = LoadLe32(&rec[16]);
    // cbRequest is matched against the real size before it indexes the closing word, which keeps
    // that read inside the record.
    if (LoadLe32(&rec[4]) != rec.size() || LoadLe32(&rec[8]) != kIoctlMiscFunction || cbRequest != rec.size() - 24 ||
        LoadLe32(&rec[20 + cbRequest]) != 0 || cbReply > kMaxReplyPayload)
        return Refuse(request, "REJECTED CAPSULE record", ERROR_INVALID_PARAMETER);
    if (bEncrypted)
        ss.cCapsules++;

    // The misc function.
    const BYTE* pPacket = &rec[20];
    // At least 24 bytes, so the fixed writes below, up to offset 21, stay in bounds even when the
    // caller asks for less. The surplus is cut off later.
    std::vector<BYTE> reply(cbReply < 24 ? 24 : cbReply, 0);
    // The reply starts as an echo of the request; what the function does not set keeps the
    // request's bytes.
    memcpy(reply.data(), pPacket, cbRequest < cbReply ? cbRequest : cbReply);
    BYTE bFunction = cbRequest >= 1 ? pPacket[0] : 0;
    BYTE bSubFunction = cbRequest >= 2 ? pPacket[1] : 0;
    BYTE bStatus = 2;  // unknown function
    std::string line;
    if (bFunction == 0x42 && bSubFunction == 0x02) {
        // A request too short to hold the index counts as 0xFFFF and so gets status 1.
        unsigned nIndex = cbRequest >= 10 ? LoadLe16(pPacket + 8) : 0xFFFF;
        bStatus = nIndex < 2 ? c.abBatteryStatus[nIndex] : 1;
        if (bStatus == 0) {
            reply[8] = (BYTE)nIndex;
            reply[10] = 80;  // charge in percent, not read by the updater
        }
        line = Format("CAPSULE 0x42/0x02 idx=%u", nIndex);
    } else if (bFunction == 0x11 && bSubFunction == 0x01) {
        DWORD dwItem = cbRequest >= 12 ? LoadLe32(pPacket + 8) : 0;
        bStatus = dwItem == 0x00008002 ? c.bFlatPadStatus : 2;
        if (bStatus == 0) {
            for (int i = 0; i < 4; i++)
                StoreLe16(&reply[12 + 2 * i], c.awFlatPadValues[i]);
        } else if (bStatus == 5) {
            StoreLe16(&reply[20], c.wFlatPadLength);
        }
        line = Format("CAPSULE 0x11/0x01 item=0x%X", dwItem);
    } else {
        line = Format("CAPSULE 0x%02X/0x%02X", bFunction, bSubFunction);
    }
    // Replaces the status after the function has run, so other reply fields stay filled in. It
    // counts down in the live configuration, and refused capsules do not use up a repeat.
    if (c.cRepeat > 0) {
        c.cRepeat--;
        bStatus = 4;
    }
    reply[0] = bStatus;
    request.strLine = line + Format(" status=%u seq=%u", bStatus, dwSequence);

    // The reply capsule: the reply bytes as payload, enciphered under the session key.
    DWORD cbReplyPayload = c.nReplyLength >= 0 ? (DWORD)c.nReplyLength : cbReply;
    if (cbReplyPayload > kMaxReplyPayload)
        cbReplyPayload = kMaxReplyPayload;
    // Cutting to the requested length first drops the spare zeros. If 10 bytes were asked for and
    // 30 are configured, 10 real bytes are followed by 20 of 0x5A.
    reply.resize(cbReply);
    reply.resize(cbReplyPayload, 0x5A);
    DWORD cbCapsule = cbReplyPayload == 0 ? 16 : ((cbReplyPayload + 7) / 8) * 8 + 16;
    std::vector<BYTE> capsule(cbCapsule, 0);
    StoreLe32(&capsule[0], cbReplyPayload);
    // A forced size changes this field only, not the capsule built or the bytes sent.
    StoreLe32(&capsule[4], c.nReplySize >= 0 ? (DWORD)c.nReplySize : cbCapsule);
    StoreLe32(&capsule[8], bEncrypted ? ss.dwId : 0);
    if (cbReplyPayload)
        memcpy(&capsule[12], reply.data(), cbReplyPayload);
    if (bEncrypted) {
        for (DWORD i = 0; i < (cbCapsule - 16) / 8; i++) {
            BYTE* pBlock = &capsule[12 + 8 * i];
            uint32_t dwL = LoadLe32(pBlock), dwR = LoadLe32(pBlock + 4);
            BlowfishEncipher(&ss.cipher, &dwL, &dwR);
            StoreLe32(pBlock, dwL);
            StoreLe32(pBlock + 4, dwR);
        }
    }
    DWORD cbSend = cbCapsule;
    // Can only shorten the reply; a larger setting has no effect.
    if (c.cbCapsuleReply >= 0 && (DWORD)c.cbCapsuleReply < cbSend)
        cbSend = (DWORD)c.cbCapsuleReply;
    return CompleteWithReply(capsule.data(), cbSend, pOut, cbOut, pcbReturned);
}

}  // namespace SimDriver
