// The random source: pool and draws from fed seed bytes, the generator's part, failures.
#include <gtest/gtest.h>

#include <string.h>

#include "byte_order.h"
#include "hdrand.h"
#include "hdrand_seed.h"
#include "sha1.h"

namespace {

uint8_t g_abSystem[20];
bool g_bSeedFails;
bool g_bFixedSeed;   // the Hdrand tests' known bytes instead of the platform's source

// Counter bytes 00..07, time bytes 10..1F and the generator bytes the test chooses.
bool FixedSeed(HdrandSeed* pSeed)
{
    for (int i = 0; i < 8; i++) {
        pSeed->abCounter[i] = (uint8_t)i;
    }
    for (int i = 0; i < 16; i++) {
        pSeed->abTime[i] = (uint8_t)(0x10 + i);
    }
    memcpy(pSeed->abSystem, g_abSystem, sizeof(g_abSystem));
    return !g_bSeedFails;
}

// The draws written out as a second model: the pool read at 0, 4, 8, 12, 0, ... and rehashed
// from its bytes 2 to 17 and the index after every draw.
std::vector<uint32_t> ModelDraws(const uint8_t seedPool[20], int count, std::vector<uint32_t>* pIndexes)
{
    uint8_t pool[20];
    memcpy(pool, seedPool, 20);
    uint32_t index = 0;
    std::vector<uint32_t> out;
    for (int k = 0; k < count; k++) {
        if (index + 4 >= 20) {
            index = 0;
        }
        pIndexes->push_back(index);
        out.push_back(LoadLe32(pool + index));
        uint8_t msg[20];
        memcpy(msg, pool + 2, 16);
        msg[16] = (uint8_t)index;
        msg[17] = msg[18] = msg[19] = 0;
        Sha1Context ctx;
        Sha1Initialize(&ctx);
        Sha1Update(&ctx, msg, 20);
        Sha1Final(&ctx);
        Sha1GetDigest(&ctx, pool);
        index = (index + 4) % 20;
    }
    return out;
}

class Hdrand : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_abSystem, 0, sizeof(g_abSystem));
        g_bSeedFails = false;
        g_bFixedSeed = true;
    }
    void TearDown() override { g_bFixedSeed = false; }
};

TEST_F(Hdrand, DrawsFromClockAndCounterAlone)
{
    // With a zero generator part the draws are exactly those of the clock-and-counter pool.
    // Expected values computed independently: SHA-1(00..07 || 10..1F), then the draw rule.
    ASSERT_TRUE(hdrand_init());
    EXPECT_EQ(1, hdrand_test());
    const uint32_t expected[7] = {0x75905D95, 0x894C8744, 0x0FA4D9A7, 0x8CED3B31,
                                  0x49D38D09, 0xA631A063, 0xFF6CCA83};
    for (uint32_t e : expected) {
        EXPECT_EQ(e, hdrand_get());
    }
}

TEST_F(Hdrand, ReadsIndexes0To12ThenWrapsAndRehashesEveryCall)
{
    uint8_t seedInput[24];
    for (int i = 0; i < 8; i++) {
        seedInput[i] = (uint8_t)i;
    }
    for (int i = 0; i < 16; i++) {
        seedInput[8 + i] = (uint8_t)(0x10 + i);
    }
    Sha1Context ctx;
    Sha1Initialize(&ctx);
    Sha1Update(&ctx, seedInput, 24);
    Sha1Final(&ctx);
    uint8_t pool[20];
    Sha1GetDigest(&ctx, pool);

    std::vector<uint32_t> indexes;
    std::vector<uint32_t> model = ModelDraws(pool, 12, &indexes);
    EXPECT_EQ((std::vector<uint32_t>{0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12}), indexes);
    // The first draw is the seed pool's first 4 bytes; the fifth is not its bytes 0..3 again.
    EXPECT_EQ(LoadLe32(pool), model[0]);
    EXPECT_NE(model[0], model[4]);

    ASSERT_TRUE(hdrand_init());
    for (uint32_t m : model) {
        EXPECT_EQ(m, hdrand_get());
    }
    // Seeding again starts over.
    ASSERT_TRUE(hdrand_init());
    EXPECT_EQ(model[0], hdrand_get());
}

TEST_F(Hdrand, GeneratorBytesAreXoredIntoThePool)
{
    for (int i = 0; i < 20; i++) {
        g_abSystem[i] = (uint8_t)(0x5A ^ i);
    }
    ASSERT_TRUE(hdrand_init());
    // Computed independently: (SHA-1(00..07 || 10..1F) XOR 5A 5B 58 ...), then the draw rule.
    const uint32_t expected[7] = {0x2CC806CF, 0x87CF8178, 0x3F9FBCFC, 0x43DAB571,
                                  0x9A5814E7, 0xFB8F83E2, 0x51B0E8E9};
    for (uint32_t e : expected) {
        EXPECT_EQ(e, hdrand_get());
    }
}

TEST_F(Hdrand, FailingGeneratorFailsTheSeeding)
{
    ASSERT_TRUE(hdrand_init());
    const uint32_t first = hdrand_get();
    g_bSeedFails = true;
    EXPECT_FALSE(hdrand_init());
    g_bSeedFails = false;
    ASSERT_TRUE(hdrand_init());
    EXPECT_EQ(first, hdrand_get());
}

TEST(HdrandPlatform, SeedsDifferFromRunToRun)
{
    HdrandSeed a, b;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    ASSERT_TRUE(HdrandPlatformSeed(&a));
    ASSERT_TRUE(HdrandPlatformSeed(&b));
    const uint8_t zero[20] = {0};
    EXPECT_NE(0, memcmp(a.abSystem, zero, 20));
    EXPECT_NE(0, memcmp(a.abSystem, b.abSystem, 20));

    // Two seedings within the same clock tick still give different draws.
    ASSERT_TRUE(hdrand_init());
    uint32_t x[3] = {hdrand_get(), hdrand_get(), hdrand_get()};
    ASSERT_TRUE(hdrand_init());
    uint32_t y[3] = {hdrand_get(), hdrand_get(), hdrand_get()};
    EXPECT_NE(0, memcmp(x, y, sizeof(x)));
}

}  // namespace

// Replaces the library's seed source in this test program (hdrand_seed.h).
bool HdrandSeedSource(HdrandSeed* pSeed)
{
    return g_bFixedSeed ? FixedSeed(pSeed) : HdrandPlatformSeed(pSeed);
}
