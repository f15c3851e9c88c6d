// SHA-1 against FIPS 180-1 and HMAC-SHA1 against RFC 2202.
#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>

#include "hex_util.h"
#include "sha1.h"

namespace {

// The one-shot path: the whole message goes in with one Sha1Update, and the digest is fetched only
// after Sha1Final. The tests that feed a message in pieces compare against it.
std::string Sha1Hex(const void* p, uint32_t cb)
{
    Sha1Context ctx;
    Sha1Initialize(&ctx);
    Sha1Update(&ctx, p, cb);
    Sha1Final(&ctx);
    uint8_t digest[20];
    Sha1GetDigest(&ctx, digest);
    return ToHex(digest, sizeof(digest));
}

// The context is handed over without Sha1Initialize, so this relies on HmacSha1 to start it.
std::string HmacHex(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data)
{
    Sha1Context ctx;
    uint8_t out[20];
    HmacSha1(&ctx, key.data(), (uint32_t)key.size(), data.data(), (uint32_t)data.size(), out);
    return ToHex(out, sizeof(out));
}

// Takes the text without its terminator: "Jefe" becomes four bytes. A text with a NUL inside would
// be cut there by strlen.
std::vector<uint8_t> Bytes(const char* s)
{
    return std::vector<uint8_t>(s, s + strlen(s));
}

TEST(Sha1, Fips180Vectors)
{
    EXPECT_EQ(Sha1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const char* two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(Sha1Hex(two, (uint32_t)strlen(two)), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, MillionAInUnevenPieces)
{
    const std::string million(1000000, 'a');
    EXPECT_EQ(Sha1Hex(million.data(), (uint32_t)million.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");

    // Pieces that straddle block boundaries in every phase.
    Sha1Context ctx;
    Sha1Initialize(&ctx);
    size_t done = 0;
    // Piece sizes run 1, 2, ... 131 and then start at 1 again, since 131 % 131 + 1 is 1. One round
    // is 8646 bytes, 6 more than 135 blocks of 64, so each round meets the block edges at a
    // shifted offset. After 115 rounds and pieces 1 to 106, 39 bytes are left, and std::min trims
    // the piece of 107 to them.
    for (uint32_t piece = 1; done < million.size(); piece = piece % 131 + 1) {
        uint32_t n = (uint32_t)std::min<size_t>(piece, million.size() - done);
        Sha1Update(&ctx, million.data() + done, n);
        done += n;
    }
    Sha1Final(&ctx);
    uint8_t digest[20];
    Sha1GetDigest(&ctx, digest);
    EXPECT_EQ(ToHex(digest, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, PaddingAtBlockEdges)
{
    // 55 bytes pad within one block, 56 to 64 need a second; the expected digests come from
    // the one-shot path of the same messages built a byte at a time.
    for (uint32_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
        // The padding adds at least 9 bytes, a 0x80 and an 8-byte length: 55 + 9 = 64 fills one
        // block exactly, 119 + 9 = 128 fills two, and 120 spills into a third.
        std::string msg(len, 'q');
        Sha1Context ctx;
        Sha1Initialize(&ctx);
        for (uint32_t i = 0; i < len; i++) {
            Sha1Update(&ctx, &msg[i], 1);
        }
        Sha1Final(&ctx);
        uint8_t digest[20];
        Sha1GetDigest(&ctx, digest);
        EXPECT_EQ(ToHex(digest, 20), Sha1Hex(msg.data(), len)) << len;
    }
    // The loop sets two paths through the same code against each other, so an error common to both
    // would pass there. This fixed digest ties the full-block case to a known value.
    EXPECT_EQ(Sha1Hex(std::string(64, 'a').data(), 64), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(Sha1, FinalLeavesNoMessageInContext)
{
    // After Sha1Final the block, chaining values, length and work area must not depend on the
    // message: two different secrets leave identical contexts apart from the digest.
    Sha1Context a, b;
    Sha1Initialize(&a);
    Sha1Initialize(&b);
    Sha1Update(&a, "first secret message, long enough", 33);
    Sha1Update(&b, "other", 5);
    Sha1Final(&a);
    Sha1Final(&b);
    // Equality shows only that both contexts ended alike, which is all that is asked of work and
    // h. The length fields and the block must also be zero.
    EXPECT_EQ(0, memcmp(a.block, b.block, sizeof(a.block)));
    EXPECT_EQ(0, memcmp(a.work, b.work, sizeof(a.work)));
    EXPECT_EQ(0, memcmp(a.h, b.h, sizeof(a.h)));
    EXPECT_EQ(0u, a.cbitsLow);
    EXPECT_EQ(0u, a.cbitsHigh);
    for (uint8_t byte : a.block) {
        ASSERT_EQ(0, byte);
    }
    // The digest has to survive Sha1Final, because Sha1GetDigest reads it afterwards. The
    // difference also shows that the two contexts really took in different messages.
    EXPECT_NE(0, memcmp(a.digest, b.digest, sizeof(a.digest)));
}

TEST(Sha1, NullPointersDoNothing)
{
    // The first three calls have no result to compare, so returning without a crash is the check.
    // For Sha1GetDigest the zeroed buffer must still be zero.
    Sha1Initialize(nullptr);
    Sha1Update(nullptr, "x", 1);
    Sha1Final(nullptr);
    uint8_t digest[20] = {0};
    Sha1GetDigest(nullptr, digest);
    for (uint8_t byte : digest) {
        EXPECT_EQ(0, byte);
    }
}

// One vector: name only labels a failure, and mac is lower-case hex because ToHex writes it so.
struct HmacCase {
    const char* name;
    std::vector<uint8_t> key;
    std::vector<uint8_t> data;
    const char* mac;
};

TEST(HmacSha1, Rfc2202AllVectors)
{
    std::vector<uint8_t> key25;
    for (int i = 1; i <= 25; i++) {
        key25.push_back((uint8_t)i);
    }
    // Case 5 compares the full 20-byte MAC, although its text speaks of truncation. The 80-byte
    // keys of cases 6 and 7 exceed the 64-byte block and so take the path that hashes the key
    // first.
    const HmacCase cases[] = {
        {"1", std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"2", Bytes("Jefe"), Bytes("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"3", std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {"4", key25, std::vector<uint8_t>(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {"5", std::vector<uint8_t>(20, 0x0c), Bytes("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {"6", std::vector<uint8_t>(80, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"7", std::vector<uint8_t>(80, 0xaa),
         Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const HmacCase& c : cases) {
        // HmacHex returns a std::string, so the comparison with c.mac is by text and not by
        // pointer.
        EXPECT_EQ(HmacHex(c.key, c.data), c.mac) << "RFC 2202 case " << c.name;
    }
}

TEST(HmacSha1, KeyOf65BytesIsHashedOneOf64IsNot)
{
    std::vector<uint8_t> key65;
    for (int i = 0; i < 65; i++) {
        // The cast wraps at 256: index 37 gives 260, stored as 4. As key64 is the first 64 of
        // these bytes, the two keys differ only by the last one, 0xC1.
        key65.push_back((uint8_t)(i * 7 + 1));
    }
    std::vector<uint8_t> key64(key65.begin(), key65.begin() + 64);
    const std::vector<uint8_t> data = Bytes("boundary");

    EXPECT_EQ(HmacHex(key64, data), "7f09108a276ad9c34e3684afba4b982306092dd3");
    EXPECT_EQ(HmacHex(key65, data), "92bc84b3854ec0aeac9675fbf97b3058957c2c32");

    // A long key stands for its digest; a key of a full block does not.
    auto digestOf = [](const std::vector<uint8_t>& k) {
        // The key must be the 20 raw digest bytes, not their 40 hex characters, hence the way back
        // through FromHex.
        std::vector<uint8_t> d = FromHex(Sha1Hex(k.data(), (uint32_t)k.size()));
        return d;
    };
    EXPECT_EQ(HmacHex(key65, data), HmacHex(digestOf(key65), data));
    // HMAC fills a short key with zeros up to the block, so the digest of key65 acts as key65
    // itself. This line would fail if hashing already began at 64 bytes.
    EXPECT_NE(HmacHex(key64, data), HmacHex(digestOf(key64), data));
}

TEST(HmacSha1, ReinitialisesWorkingContextAndIgnoresNulls)
{
    Sha1Context ctx;
    Sha1Initialize(&ctx);
    Sha1Update(&ctx, "leftover", 8);
    const uint8_t key[4] = {1, 2, 3, 4};
    uint8_t out[20];
    HmacSha1(&ctx, key, 4, (const uint8_t*)"data", 4, out);

    Sha1Context fresh;
    Sha1Initialize(&fresh);
    // Compares the whole struct, the digest field included, so neither the leftover text nor
    // anything derived from the key may remain after the call.
    EXPECT_EQ(0, memcmp(&ctx, &fresh, sizeof(ctx)));

    uint8_t untouched[20];
    // A non-zero fill, so that clearing the output would be noticed as well as writing a MAC to
    // it. Each of the four calls below has exactly one null pointer and keeps the lengths at 4.
    memset(untouched, 0x5A, sizeof(untouched));
    uint8_t copy[20];
    memcpy(copy, untouched, sizeof(copy));
    HmacSha1(nullptr, key, 4, key, 4, untouched);
    HmacSha1(&ctx, nullptr, 4, key, 4, untouched);
    HmacSha1(&ctx, key, 4, nullptr, 4, untouched);
    HmacSha1(&ctx, key, 4, key, 4, nullptr);
    EXPECT_EQ(0, memcmp(untouched, copy, sizeof(copy)));
}

}  // namespace
