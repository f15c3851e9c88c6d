// Hex strings to bytes for the primitives' test vectors.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    // The bound i + 1 < size() keeps substr on full pairs, so an odd last digit is dropped: "abc"
    // gives the single byte 0xab, and an empty string gives an empty vector.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back((uint8_t)std::stoul(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t cb)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < cb; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
