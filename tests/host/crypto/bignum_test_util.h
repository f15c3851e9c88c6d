// Word arrays for the big-number tests.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

// The 1024-bit MODP prime of RFC 2409 (Second Oakley Group), big-endian hex.
static const char kOakley1024Hex[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

// Big-endian hex to cWords little-endian words (zero-filled on top).
inline std::vector<uint32_t> WordsFromHex(const std::string& hex, uint32_t cWords)
{
    std::vector<uint32_t> w(cWords, 0);
    uint32_t bit = 0;
    for (size_t i = hex.size(); i-- > 0;) {
        uint32_t nibble = (uint32_t)std::stoul(hex.substr(i, 1), nullptr, 16);
        if (bit / 32 < cWords) {
            w[bit / 32] |= nibble << (bit % 32);
        }
        bit += 4;
    }
    return w;
}
