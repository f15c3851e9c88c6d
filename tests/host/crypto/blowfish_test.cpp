// Blowfish: the published ECB vectors, the driver's sign-extending key schedule, block convention.
//
// The published vectors write a block as 8 big-endian bytes; the channel sends L and R as two
// little-endian words. ToWire/FromWire convert, so each vector also shows the byte order on the wire.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include "blowfish.h"
#include "blowfish_tables.h"
#include "byte_order.h"
#include "hex_util.h"

namespace {

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Eric Young's ECB vectors as published with the algorithm.
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The published variable-length key vectors: plaintext FEDCBA9876543210 under the first n bytes
// of F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677. Their leading bytes are all 0x80 or more.
const char kSetKeyKey[] = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
const char* const kSetKeyCiphers[24] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// A published block (big-endian halves) as the channel's 8 wire bytes (little-endian halves).
std::vector<uint8_t> ToWire(const std::vector<uint8_t>& published)
{
    return {published[3], published[2], published[1], published[0],
            published[7], published[6], published[5], published[4]};
}

// Enciphers one block in place the way the channel does: L and R read little-endian from the wire.
std::string EncipherPublished(const std::vector<uint8_t>& key, const char* plainHex)
{
    BlowfishContext ctx;
    EXPECT_TRUE(BlowfishInitialize(&ctx, key.data(), (uint32_t)key.size()));
    std::vector<uint8_t> wire = ToWire(FromHex(plainHex));
    uint32_t l = LoadLe32(&wire[0]), r = LoadLe32(&wire[4]);
    EXPECT_TRUE(BlowfishEncipher(&ctx, &l, &r));
    StoreLe32(&wire[0], l);
    StoreLe32(&wire[4], r);
    std::vector<uint8_t> published = ToWire(wire);  // the conversion is its own inverse
    return ToHex(published.data(), 8);
}

std::string Lower(std::string s)
{
    for (char& c : s) {
        c = (char)tolower((unsigned char)c);
    }
    return s;
}

bool AllBytesBelow80(const std::vector<uint8_t>& key)
{
    for (uint8_t b : key) {
        if (b >= 0x80) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// A second, independent model: the published Blowfish, written plainly on big-endian bytes, with
// its key schedule taking the bytes zero-extended (any key length up to 72 bytes).
struct ReferenceBlowfish {
    uint32_t P[18];
    uint32_t S[4][256];

    uint32_t F(uint32_t x) const
    {
        uint8_t a = (uint8_t)(x >> 24), b = (uint8_t)(x >> 16), c = (uint8_t)(x >> 8), d = (uint8_t)x;
        return ((S[0][a] + S[1][b]) ^ S[2][c]) + S[3][d];
    }
    void Encrypt(uint32_t& xl, uint32_t& xr) const
    {
        for (int i = 0; i < 16; i += 2) {
            xl ^= P[i];
            xr ^= F(xl);
            xr ^= P[i + 1];
            xl ^= F(xr);
        }
        xl ^= P[16];
        xr ^= P[17];
        uint32_t t = xl;
        xl = xr;
        xr = t;
    }
    explicit ReferenceBlowfish(const std::vector<uint8_t>& key)
    {
        memcpy(P, g_adwBlowfishInitP, sizeof(P));
        memcpy(S, g_adwBlowfishInitS, sizeof(S));
        size_t j = 0;
        for (int i = 0; i < 18; i++) {
            uint32_t data = 0;
            for (int k = 0; k < 4; k++) {
                data = (data << 8) | key[j];
                j = (j + 1) % key.size();
            }
            P[i] ^= data;
        }
        uint32_t l = 0, r = 0;
        for (int i = 0; i < 18; i += 2) {
            Encrypt(l, r);
            P[i] = l;
            P[i + 1] = r;
        }
        for (int b = 0; b < 4; b++) {
            for (int i = 0; i < 256; i += 2) {
                Encrypt(l, r);
                S[b][i] = l;
                S[b][i + 1] = r;
            }
        }
    }
    std::string EncryptHex(const char* plainHex) const
    {
        std::vector<uint8_t> p = FromHex(plainHex);
        uint32_t l = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
        uint32_t r = ((uint32_t)p[4] << 24) | ((uint32_t)p[5] << 16) | ((uint32_t)p[6] << 8) | p[7];
        Encrypt(l, r);
        uint8_t out[8] = {(uint8_t)(l >> 24), (uint8_t)(l >> 16), (uint8_t)(l >> 8), (uint8_t)l,
                          (uint8_t)(r >> 24), (uint8_t)(r >> 16), (uint8_t)(r >> 8), (uint8_t)r};
        return ToHex(out, 8);
    }
};

// What the driver's schedule makes of a key, as a key for the published schedule. The key is first
// spread over the 72 bytes that fill the 18 P words. Within each word's 4 bytes, a byte of 0x80 or
// more sign-extends over everything collected before it: the bytes in front of the last such byte
// become 0xFF, the bytes after it stay. (12 34 56 80 gives FF FF FF 80, 12 80 34 56 gives
// FF 80 34 56, and 80 12 34 56 stays as it is: the extension is shifted out of the word.)
std::vector<uint8_t> DriverScheduleAsPublishedKey(const std::vector<uint8_t>& key)
{
    size_t n = key.size() > 16 ? 16 : key.size();
    std::vector<uint8_t> stream(72);
    for (size_t i = 0; i < 72; i++) {
        stream[i] = key[i % n];
    }
    for (size_t g = 0; g < 72; g += 4) {
        int last = -1;
        for (int k = 0; k < 4; k++) {
            if (stream[g + k] >= 0x80) {
                last = k;
            }
        }
        for (int k = 0; k < last; k++) {
            stream[g + k] = 0xFF;
        }
    }
    return stream;
}

// ---------------------------------------------------------------------------------------------

TEST(Blowfish, ContextHasTheDriversSize)
{
    EXPECT_EQ(4168u, sizeof(BlowfishContext));
}

TEST(Blowfish, PublishedVectorsForKeysBelow80)
{
    // Keys of bytes below 0x80, and the all-0xFF keys whose words are all ones either way.
    int checked = 0;
    for (const Vector& v : kEcbVectors) {
        std::vector<uint8_t> key = FromHex(v.key);
        if (!AllBytesBelow80(key) && key != std::vector<uint8_t>(8, 0xFF)) {
            continue;
        }
        EXPECT_EQ(EncipherPublished(key, v.plain), Lower(v.cipher)) << "key " << v.key;
        checked++;
    }
    EXPECT_EQ(9, checked);  // vectors 1-4, 6, 27, 28, 30, 31 of the published list
}

TEST(Blowfish, BlockConventionOnTheWire)
{
    // Vector 0123456789ABCDEF / 1111111111111111 -> 61F9C3802281B096, spelled as wire bytes.
    std::vector<uint8_t> key = FromHex("1111111111111111");
    BlowfishContext ctx;
    ASSERT_TRUE(BlowfishInitialize(&ctx, key.data(), 8));
    uint8_t wire[8] = {0x67, 0x45, 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x89};
    uint32_t l, r;
    memcpy(&l, wire, 4);  // x86 and x64 are little-endian, like the wire
    memcpy(&r, wire + 4, 4);
    ASSERT_TRUE(BlowfishEncipher(&ctx, &l, &r));
    EXPECT_EQ(0x7D0CC630u, l);
    EXPECT_EQ(0xAFDA1EC7u, r);
    ASSERT_TRUE(BlowfishDecipher(&ctx, &l, &r));
    EXPECT_EQ(0x01234567u, l);
    EXPECT_EQ(0x89ABCDEFu, r);
}

TEST(Blowfish, ReferenceModelMatchesEveryPublishedVector)
{
    for (const Vector& v : kEcbVectors) {
        EXPECT_EQ(ReferenceBlowfish(FromHex(v.key)).EncryptHex(v.plain), Lower(v.cipher)) << v.key;
    }
    std::vector<uint8_t> full = FromHex(kSetKeyKey);
    for (size_t n = 1; n <= 24; n++) {
        std::vector<uint8_t> key(full.begin(), full.begin() + n);
        EXPECT_EQ(ReferenceBlowfish(key).EncryptHex("FEDCBA9876543210"), Lower(kSetKeyCiphers[n - 1])) << n;
    }
}

TEST(Blowfish, HandExamplesOfTheSignExtension)
{
    // Worked by hand with the driver's rule word = (word << 8) | sign-extended byte, e.g. for
    // 12 34 80 56: 0x12, 0x1234, 0xFFFFFF80, 0xFFFF8056.
    const struct {
        const char* group;
        const char* word;
    } cases[] = {
        {"12345680", "ffffff80"}, {"12348056", "ffff8056"}, {"12803456", "ff803456"}, {"80123456", "80123456"},
        {"80348056", "ffff8056"}, {"F0E1D2C3", "ffffffc3"}, {"7F7F7F7F", "7f7f7f7f"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> stream = DriverScheduleAsPublishedKey(FromHex(c.group));
        EXPECT_EQ(ToHex(stream.data(), 4), c.word) << c.group;
    }
}

TEST(Blowfish, SignExtendedScheduleAtEachPositionOfAGroup)
{
    // 16-byte keys (the channel's size) with bytes of 0x80 or more at every position of a
    // 4-byte group, in one group and in several.
    const char* keys[] = {
        "80112233445566770011223344556677",  // position 0: same as published
        "11802233445566770011223344556677",  // position 1
        "11228033445566770011223344556677",  // position 2
        "112233C4445566770011223344556677",  // position 3
        "FF112233445566770011223344556677",
        "1122338044556677A011223344556677",
        "80C0A0F0445566770011223344556677",  // every position of one group
        "0123456789ABCDEFF0E1D2C3B4A59687",  // high bytes throughout
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",  // all-ones words under either schedule
    };
    const char* plains[] = {"0000000000000000", "0123456789ABCDEF", "FEDCBA9876543210"};
    for (const char* keyHex : keys) {
        std::vector<uint8_t> key = FromHex(keyHex);
        std::vector<uint8_t> asPublished = DriverScheduleAsPublishedKey(key);
        bool bSameAsPublished = true;
        for (size_t i = 0; i < 72; i++) {
            bSameAsPublished = bSameAsPublished && asPublished[i] == key[i % 16];
        }
        for (const char* plain : plains) {
            std::string ours = EncipherPublished(key, plain);
            EXPECT_EQ(ours, ReferenceBlowfish(asPublished).EncryptHex(plain)) << keyHex;
            if (bSameAsPublished) {
                EXPECT_EQ(ours, ReferenceBlowfish(key).EncryptHex(plain)) << keyHex;
            } else {
                EXPECT_NE(ours, ReferenceBlowfish(key).EncryptHex(plain)) << keyHex;
            }
        }
    }
}

TEST(Blowfish, PublishedVariableKeyVectorsDifferUnderTheDriversSchedule)
{
    std::vector<uint8_t> full = FromHex(kSetKeyKey);
    for (size_t n = 1; n <= 16; n++) {
        std::vector<uint8_t> key(full.begin(), full.begin() + n);
        std::string ours = EncipherPublished(key, "FEDCBA9876543210");
        EXPECT_NE(ours, Lower(kSetKeyCiphers[n - 1])) << n;
        EXPECT_EQ(ours, ReferenceBlowfish(DriverScheduleAsPublishedKey(key)).EncryptHex("FEDCBA9876543210")) << n;
    }
}

TEST(Blowfish, KeyOf20BytesUsesTheFirst16)
{
    std::vector<uint8_t> key20 = FromHex("00112233445566778899AABBCCDDEEFF01020304");
    std::vector<uint8_t> key16(key20.begin(), key20.begin() + 16);
    std::vector<uint8_t> key20b = key20;
    key20b[19] ^= 0xFF;
    for (const char* plain : {"0000000000000000", "0123456789ABCDEF"}) {
        EXPECT_EQ(EncipherPublished(key20, plain), EncipherPublished(key16, plain));
        EXPECT_EQ(EncipherPublished(key20b, plain), EncipherPublished(key16, plain));
    }
    BlowfishContext a, b;
    BlowfishInitialize(&a, key20.data(), 20);
    BlowfishInitialize(&b, key16.data(), 16);
    EXPECT_EQ(0, memcmp(&a, &b, sizeof(a)));
}

TEST(Blowfish, DecipherInvertsEncipher)
{
    std::vector<uint8_t> key = FromHex("8899AABBCCDDEEFF0011223344556677");
    BlowfishContext ctx;
    ASSERT_TRUE(BlowfishInitialize(&ctx, key.data(), 16));
    uint32_t l = 0x01234567, r = 0x89ABCDEF;
    for (int i = 0; i < 100; i++) {
        uint32_t el = l, er = r;
        ASSERT_TRUE(BlowfishEncipher(&ctx, &el, &er));
        ASSERT_FALSE(el == l && er == r);
        ASSERT_TRUE(BlowfishDecipher(&ctx, &el, &er));
        ASSERT_EQ(l, el);
        ASSERT_EQ(r, er);
        l = l * 2654435761u + 1;
        r = r * 40503u + 7;
    }
}

TEST(Blowfish, NullArgumentsFail)
{
    uint8_t key[16] = {1};
    BlowfishContext ctx;
    EXPECT_FALSE(BlowfishInitialize(nullptr, key, 16));
    EXPECT_TRUE(BlowfishInitialize(&ctx, key, 16));
    uint32_t l = 1, r = 2;
    EXPECT_FALSE(BlowfishEncipher(nullptr, &l, &r));
    EXPECT_FALSE(BlowfishEncipher(&ctx, nullptr, &r));
    EXPECT_FALSE(BlowfishEncipher(&ctx, &l, nullptr));
    EXPECT_FALSE(BlowfishDecipher(nullptr, &l, &r));
    EXPECT_FALSE(BlowfishDecipher(&ctx, nullptr, &r));
    EXPECT_FALSE(BlowfishDecipher(&ctx, &l, nullptr));
    EXPECT_EQ(1u, l);
    EXPECT_EQ(2u, r);

    // No key bytes: the schedule runs on the digits of pi alone, without reading the key.
    BlowfishContext empty, nullKey;
    EXPECT_TRUE(BlowfishInitialize(&empty, key, 0));
    EXPECT_TRUE(BlowfishInitialize(&nullKey, nullptr, 16));
    EXPECT_EQ(0, memcmp(&empty, &nullKey, sizeof(empty)));
}

}  // namespace
