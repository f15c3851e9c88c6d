#include "answer_stream.h"

#include <string.h>

uint8_t CAnswerReader::Byte()
{
    return _i < _cb ? _p[_i++] : 0;
}

uint16_t CAnswerReader::Word()
{
    uint16_t lo = Byte();
    return (uint16_t)(lo | (Byte() << 8));
}

uint32_t CAnswerReader::Dword()
{
    uint32_t lo = Word();
    return lo | ((uint32_t)Word() << 16);
}

void CAnswerReader::Bytes(uint8_t* pOut, size_t cb)
{
    size_t cbHave = Remaining() < cb ? Remaining() : cb;
    if (cbHave)
        memcpy(pOut, _p + _i, cbHave);
    if (cb > cbHave)
        memset(pOut + cbHave, 0, cb - cbHave);
    _i += cbHave;
}

void CAnswerWriter::Word(uint16_t w)
{
    Byte((uint8_t)w);
    Byte((uint8_t)(w >> 8));
}

void CAnswerWriter::Dword(uint32_t dw)
{
    Word((uint16_t)dw);
    Word((uint16_t)(dw >> 16));
}
