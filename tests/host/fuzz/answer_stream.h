// The driver's answers as one byte stream, read by the fuzzed driver call by call and written
// by the seed generator from the simulated driver's answers, so that a seed replays the
// simulator's exchange exactly. Each seam call takes, in this order (little-endian):
//
//   SetupDiGetClassDevsW              ok:1 error:4
//   SetupDiEnumDeviceInterfaces       ok:1 error:4
//   SetupDiGetDeviceInterfaceDetailW  size query: required:4 error:4
//                                     record:     ok:1 error:4 chars:2 UTF-16 path (chars x 2)
//                                     (record sizes count this build's WCHAR, not two bytes)
//   SetupDiOpenDevRegKey              ok:1 error:4
//   RegQueryValueExW                  status:4 bytes:2 the value's bytes (UTF-16LE text)
//   CreateFileW                       ok:1 error:4
//   DeviceIoControl                   ok:1 returned:4 error:4 bytes:2 output bytes
//
// The rest (closing handles, destroying the set) always succeeds and reads nothing. Past the
// end of the stream every field reads as zero.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class CAnswerReader {
public:
    CAnswerReader() : _p(NULL), _cb(0), _i(0) {}
    void Start(const uint8_t* p, size_t cb)
    {
        _p = p;
        _cb = cb;
        _i = 0;
    }
    uint8_t Byte();
    uint16_t Word();
    uint32_t Dword();
    // Copies cb bytes (zeros past the end).
    void Bytes(uint8_t* pOut, size_t cb);
    size_t Remaining() const { return _cb - _i; }

private:
    const uint8_t* _p;
    size_t _cb;
    size_t _i;
};

class CAnswerWriter {
public:
    void Byte(uint8_t b) { _bytes.push_back(b); }
    void Word(uint16_t w);
    void Dword(uint32_t dw);
    void Bytes(const uint8_t* p, size_t cb) { _bytes.insert(_bytes.end(), p, p + cb); }
    const std::vector<uint8_t>& Data() const { return _bytes; }
    void Clear() { _bytes.clear(); }

private:
    std::vector<uint8_t> _bytes;
};
