// The channel's portable byte work on the host, under the sanitizers: capsule sizes, the bound
// on blocks taken from a size field, the request record, reply delivery, and the handshake's
// group and key agreement.
#include <gtest/gtest.h>
#include <gmp.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bignum.h"
#include "blowfish.h"
#include "capsule.h"
#include "handshake_keys.h"
#include "sha1.h"

namespace {

const uint8_t kKey[16] = {0x80, 0x01, 0xFF, 0x7F, 0x10, 0x20, 0x30, 0x40,
                          0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};

// The size is the payload rounded up to 8, plus 16: 9 becomes 16 and gives 32, 34 becomes 40 and
// gives 56. Above CAPSULE_MAX_PAYLOAD the answer is 0, which also covers 0xFFFFFFFF, where
// rounding up would wrap.
TEST(CapsuleWire, SizeForPayload)
{
    const struct {
        uint32_t cbPayload, cbCapsule;
    } kCases[] = {{0, 16}, {1, 24}, {8, 24}, {9, 32}, {14, 32}, {22, 40}, {24, 40}, {34, 56}, {46, 64},
                  {CAPSULE_MAX_PAYLOAD, CAPSULE_MAX_PAYLOAD + 16}, {CAPSULE_MAX_PAYLOAD + 1, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.cbCapsule, CapsuleSize(c.cbPayload)) << c.cbPayload;
}

// The count is the smaller of size field and buffer, less 16, divided by 8 and rounded down. 56 in
// 56 gives 5, 31 in 32 gives 1, and 0x80000010 in 64 is held to 48 / 8 = 6. Anything below 24
// leaves no block.
TEST(CapsuleWire, BlockCountIsBoundedByTheBuffer)
{
    const struct {
        uint32_t dwSizeField, cbBuffer, cBlocks;
    } kCases[] = {
        {56, 56, 5},  {32, 32, 2},         {40, 32, 2},  {0xFFFFFFF8u, 32, 2}, {0xFFFFFFFFu, 16, 0},
        {16, 32, 0},  {15, 32, 0},         {0, 32, 0},   {31, 32, 1},          {24, 24, 1},
        {64, 15, 0},  {0x80000010u, 64, 6},
    };
    for (const auto& c : kCases) {
        // At least 8 bytes, so that the size field at bytes 4 to 7 can be stored even for a row
        // with a tiny buffer.
        std::vector<uint8_t> capsule(c.cbBuffer < 8 ? 8 : c.cbBuffer, 0);
        StoreLe32(capsule.data() + 4, c.dwSizeField);
        EXPECT_EQ(c.cBlocks, CapsuleBlockCount(capsule.data(), c.cbBuffer)) << c.dwSizeField << " " << c.cbBuffer;
    }
    EXPECT_EQ(0u, CapsuleBlockCount(nullptr, 64));
}

TEST(CapsuleWire, CipherTouchesOnlyTheBlocks)
{
    BlowfishContext ctx;
    ASSERT_TRUE(BlowfishInitialize(&ctx, kKey, sizeof(kKey)));
    // A size field far beyond the 32 bytes allocated: exactly two blocks change.
    uint8_t* p = (uint8_t*)malloc(32);
    memset(p, 0, 32);
    StoreLe32(p, 14);
    StoreLe32(p + 4, 0xFFFFFFF0u);
    StoreLe32(p + 8, 0x5E55A001u);
    std::vector<uint8_t> before(p, p + 32);
    // The result is -1 when no block failed, otherwise the index of the block that did, as the
    // null cipher shows below.
    EXPECT_EQ(-1, CapsuleCipherBlocks(&ctx, p, 32, true));
    // The two blocks lie at 12 and 20. The 12 header bytes and the last four, from 28, have to
    // stay as they were.
    EXPECT_EQ(0, memcmp(before.data(), p, 12));
    EXPECT_EQ(0, memcmp(before.data() + 28, p + 28, 4));
    EXPECT_NE(0, memcmp(before.data() + 12, p + 12, 8));
    EXPECT_NE(0, memcmp(before.data() + 20, p + 20, 8));
    // Deciphering works out the block count again from the size field, which is possible because
    // that field is never enciphered.
    EXPECT_EQ(-1, CapsuleCipherBlocks(&ctx, p, 32, false));
    EXPECT_EQ(0, memcmp(before.data(), p, 32));
    // Without a cipher the first block fails.
    EXPECT_EQ(0, CapsuleCipherBlocks(nullptr, p, 32, true));
    free(p);
}

TEST(CapsuleWire, CipherUsesLittleEndianHalves)
{
    BlowfishContext ctx;
    ASSERT_TRUE(BlowfishInitialize(&ctx, kKey, sizeof(kKey)));
    uint8_t ab[24] = {};
    // A size of 24 leaves (24 - 16) / 8 = 1 block, at bytes 12 to 19.
    StoreLe32(ab + 4, 24);
    StoreLe32(ab + 12, 0x01234567u);
    StoreLe32(ab + 16, 0x89ABCDEFu);
    ASSERT_EQ(-1, CapsuleCipherBlocks(&ctx, ab, sizeof(ab), true));
    // The same two words go straight to the cipher; equal results show that the capsule code loads
    // and stores each half in little-endian order, whatever the host's own order.
    uint32_t dwL = 0x01234567u, dwR = 0x89ABCDEFu;
    ASSERT_TRUE(BlowfishEncipher(&ctx, &dwL, &dwR));
    EXPECT_EQ(dwL, LoadLe32(ab + 12));
    EXPECT_EQ(dwR, LoadLe32(ab + 16));
}

TEST(CapsuleWire, RequestRecordLayout)
{
    const uint8_t abBattery[10] = {0x42, 0x02, 10, 0, 14, 0, 0, 0, 1, 0};
    // Filled with 0xEE so that a field the builder leaves unwritten shows up, above all the
    // closing zero.
    std::vector<uint8_t> rec(10 + RECORD_OVERHEAD, 0xEE);
    BuildEncapsuledRecord(rec.data(), 7, abBattery, 10, 14);
    EXPECT_EQ(7u, LoadLe32(&rec[0]));
    // The total covers the whole record: 20 bytes of fields, 10 of payload and a closing zero
    // dword at 30 make 34.
    EXPECT_EQ(34u, LoadLe32(&rec[4]));
    EXPECT_EQ(0x222944u, LoadLe32(&rec[8]));
    EXPECT_EQ(10u, LoadLe32(&rec[12]));
    EXPECT_EQ(14u, LoadLe32(&rec[16]));
    EXPECT_EQ(0, memcmp(abBattery, &rec[20], 10));
    EXPECT_EQ(0u, LoadLe32(&rec[30]));

    std::vector<uint8_t> empty(RECORD_OVERHEAD, 0xEE);
    // A null payload is accepted with length 0; the closing dword then follows the fields
    // directly, at 20.
    BuildEncapsuledRecord(empty.data(), 0, nullptr, 0, 0);
    EXPECT_EQ(24u, LoadLe32(&empty[4]));
    EXPECT_EQ(0u, LoadLe32(&empty[20]));
}

// One delivery: the payload length the capsule claims, the room in the reply buffer, and the
// return value and byte count expected.
struct DeliverCase {
    const char* pszName;
    uint32_t cbPayloadField;
    uint32_t cbReply;
    bool bAll;
    uint32_t cbDelivered;
};

// The result is true when the claimed length fits the reply buffer. "Longer" claims 30 for a
// buffer of 22, so 22 bytes arrive and the result is false.
const DeliverCase kDeliverCases[] = {
    {"Empty", 0, 14, true, 0},          {"Shorter", 10, 14, true, 10}, {"Exact", 14, 14, true, 14},
    {"Longer", 30, 22, false, 22},      {"Huge", 0xFFFFFFFFu, 22, false, 22},
    {"IntoNothing", 5, 0, false, 0},
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of DeliverCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const DeliverCase& c, std::ostream* os)
{
    *os << c.pszName;
}

class CapsuleDeliver : public ::testing::TestWithParam<DeliverCase> {};

TEST_P(CapsuleDeliver, CopiesWhatTheLengthSaysWithinTheReplyBuffer)
{
    const DeliverCase& c = GetParam();
    // Sized for the reply and not for the claimed length: "Huge" gets 40 bytes, so a copy that
    // trusted the length field would leave the block and be caught by the address sanitizer.
    uint32_t cbCapsule = CapsuleSize(c.cbReply);
    uint8_t* pCapsule = (uint8_t*)calloc(1, cbCapsule);
    StoreLe32(pCapsule, c.cbPayloadField);
    // Each byte from the payload's start at 12 holds its own offset, so reply byte i has to be 12
    // + i.
    for (uint32_t i = 12; i < cbCapsule; i++)
        pCapsule[i] = (uint8_t)i;
    uint8_t* pReply = c.cbReply ? (uint8_t*)malloc(c.cbReply) : nullptr;
    if (pReply)
        memset(pReply, 0xCC, c.cbReply);
    // A start value no case expects, so a count that is never written fails the test.
    uint32_t cbDelivered = 99;
    EXPECT_EQ(c.bAll, CapsuleDeliverReply(pCapsule, cbCapsule, pReply, c.cbReply, &cbDelivered));
    EXPECT_EQ(c.cbDelivered, cbDelivered);
    // Bytes beyond the delivered count must still hold the 0xCC fill: a short payload leaves the
    // rest of the reply untouched.
    for (uint32_t i = 0; i < c.cbReply; i++)
        EXPECT_EQ(i < cbDelivered ? (uint8_t)(12 + i) : 0xCC, pReply[i]) << i;
    free(pReply);
    free(pCapsule);
}

// The lambda's names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Channel, CapsuleDeliver, ::testing::ValuesIn(kDeliverCases),
                         [](const ::testing::TestParamInfo<DeliverCase>& i) { return std::string(i.param.pszName); });

TEST(CapsuleWire, DeliveryNeverReadsPastASmallCapsule)
{
    // A capsule buffer that holds less than the payload length claims: the rest arrives as zeros.
    uint8_t* pCapsule = (uint8_t*)calloc(1, 20);
    StoreLe32(pCapsule, 14);
    memset(pCapsule + 12, 0xAB, 8);
    uint8_t abReply[14];
    memset(abReply, 0xCC, sizeof(abReply));
    uint32_t cb = 0;
    // Twenty bytes hold the header and 8 payload bytes, so the last 6 of the 14 are zeros. The
    // result is still true because the claimed 14 fit the reply buffer.
    EXPECT_TRUE(CapsuleDeliverReply(pCapsule, 20, abReply, sizeof(abReply), &cb));
    EXPECT_EQ(14u, cb);
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(i < 8 ? 0xAB : 0x00, abReply[i]) << i;
    free(pCapsule);
}

// ---- Handshake -------------------------------------------------------------------------------

void ToMpz(mpz_t z, const uint32_t* pWords, size_t cWords)
{
    // Least significant word first (-1), host byte order within a word (0), and no unused bits
    // (0).
    mpz_import(z, cWords, -1, sizeof(uint32_t), 0, 0, pWords);
}

TEST(HandshakeKeys, PrimeIsTheSafePrimeOfTheSecondOakleyGroup)
{
    // The 1024 bits fill words 0 to 31; the 33rd word is zero.
    EXPECT_EQ(0u, g_adwHandshakePrime[32]);
    EXPECT_EQ(0xFFFFFFFFu, g_adwHandshakePrime[0]);
    EXPECT_EQ(0xFFFFFFFFu, g_adwHandshakePrime[31]);
    mpz_t p, q;
    mpz_inits(p, q, NULL);
    ToMpz(p, g_adwHandshakePrime, 33);
    EXPECT_EQ(1024u, mpz_sizeinbase(p, 2));
    EXPECT_NE(0, mpz_probab_prime_p(p, 30));
    // A safe prime p also has (p - 1) / 2 prime. p is odd, so subtracting 1 and shifting right by
    // one bit gives that q exactly.
    mpz_sub_ui(q, p, 1);
    mpz_fdiv_q_2exp(q, q, 1);
    EXPECT_NE(0, mpz_probab_prime_p(q, 30));
    // Its 64 bits after the leading ones are those of pi: 0xC90FDAA22168C234.
    EXPECT_EQ(0xC90FDAA2u, g_adwHandshakePrime[29]);
    EXPECT_EQ(0x2168C234u, g_adwHandshakePrime[28]);
    mpz_clears(p, q, NULL);
}

TEST(HandshakeKeys, BothSidesAgreeOnTheKeyEncryptionKey)
{
    // Both exponents reach bit 95, the top bit of word 2, and leave word 3 zero.
    const uint32_t x[4] = {0x89ABCDEFu, 0x01234567u, 0xFFFFFFFFu, 0};
    const uint32_t y[4] = {0x13579BDFu, 0x2468ACE0u, 0x80000001u, 0};
    uint32_t A[33] = {}, B[33] = {}, Zx[33] = {}, Zy[33] = {};
    ASSERT_TRUE(pow2mod(A, 33, x, 4, g_adwHandshakePrime, 33));
    ASSERT_TRUE(pow2mod(B, 33, y, 4, g_adwHandshakePrime, 33));
    // Each side raises the other's public value to its own exponent: B^x and A^y are both 2^(xy)
    // modulo the prime.
    ASSERT_TRUE(HandshakeSharedSecret(Zx, B, x));
    ASSERT_TRUE(HandshakeSharedSecret(Zy, A, y));
    EXPECT_EQ(0, memcmp(Zx, Zy, sizeof(Zx)));

    // Against GMP, and the key as the first 16 bytes of SHA-1 over the 132 little-endian bytes.
    mpz_t zA, zB, zP, zX, zZ, zExpect;
    mpz_inits(zA, zB, zP, zX, zZ, zExpect, NULL);
    ToMpz(zB, B, 33);
    ToMpz(zP, g_adwHandshakePrime, 33);
    ToMpz(zX, x, 4);
    // GMP works out B^x on its own, which would reveal an error that both sides share and the
    // comparison above cannot see.
    mpz_powm(zExpect, zB, zX, zP);
    ToMpz(zZ, Zx, 33);
    EXPECT_EQ(0, mpz_cmp(zExpect, zZ));
    mpz_clears(zA, zB, zP, zX, zZ, zExpect, NULL);

    Sha1Context sha;
    uint8_t abKek[16], abZ[132], abDigest[20];
    HandshakeKeyEncryptionKey(&sha, Zx, abKek);
    // All 33 words are hashed, the top one included, which makes 33 * 4 = 132 bytes.
    HandshakeBytesFromWords(abZ, Zx, 33);
    Sha1Initialize(&sha);
    Sha1Update(&sha, abZ, sizeof(abZ));
    Sha1Final(&sha);
    Sha1GetDigest(&sha, abDigest);
    EXPECT_EQ(0, memcmp(abDigest, abKek, 16));
}

TEST(HandshakeKeys, ProofsCoverTheValuesInOppositeOrders)
{
    uint8_t abNc[24], abNd[24], abA[132], abB[132];
    // The nonces and public values all differ, so inputs mixed up in the hash would change a
    // proof.
    for (int i = 0; i < 24; i++) {
        abNc[i] = (uint8_t)(i + 1);
        abNd[i] = (uint8_t)(0xF0 - i);
    }
    for (int i = 0; i < 132; i++) {
        abA[i] = (uint8_t)(i * 3);
        abB[i] = (uint8_t)(i * 5 + 1);
    }
    Sha1Context sha;
    // Room for the two 132-byte values, allocated exactly so that a write beyond them is caught.
    uint8_t* pWork = (uint8_t*)calloc(1, 264);
    uint8_t abDriver[20], abUpdater[20];
    HandshakeProofs(&sha, kKey, abNc, abNd, abA, abB, pWork, abDriver, abUpdater);
    // The work buffer has to come back zeroed, so that no hashed input stays behind in it.
    for (int i = 0; i < 264; i++)
        ASSERT_EQ(0, pWork[i]);

    // Swapping the values swaps the proofs; every byte of Nc (its zero tail included) counts.
    uint8_t abDriver2[20], abUpdater2[20];
    HandshakeProofs(&sha, kKey, abNc, abNd, abB, abA, pWork, abDriver2, abUpdater2);
    EXPECT_EQ(0, memcmp(abDriver, abUpdater2, 20));
    EXPECT_EQ(0, memcmp(abUpdater, abDriver2, 20));
    EXPECT_NE(0, memcmp(abDriver, abUpdater, 20));
    // Only the last byte of the nonce changes; a hash that stopped short of byte 23 would give the
    // same proof again.
    abNc[23] ^= 1;
    HandshakeProofs(&sha, kKey, abNc, abNd, abA, abB, pWork, abDriver2, abUpdater2);
    EXPECT_NE(0, memcmp(abDriver, abDriver2, 20));
    free(pWork);
}

TEST(HandshakeKeys, PublicValueWithTopBitSetIsRefused)
{
    const uint32_t x[4] = {5, 0, 0, 0};
    uint32_t B[33] = {}, Z[33];
    B[0] = 2;
    // Word 32 is zero in the prime, so this bit makes B far larger than the modulus. The refusal
    // is judged by the return value alone.
    B[32] = 0x80000000u;
    memset(Z, 0xEE, sizeof(Z));
    EXPECT_FALSE(HandshakeSharedSecret(Z, B, x));
}

}  // namespace
