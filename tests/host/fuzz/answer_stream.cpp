/*
 * Moves little-endian fields through the answer stream; the reader's Word and Dword go through
 * Bytes, so a field cut off by the end keeps its low bytes and gets zeros above them.
 */
#include "answer_stream.h"

#include <string.h>

#include "byte_order.h"

uint8_t CAnswerReader::Byte()
{
    return _i < _cb ? _p[_i++] : 0;
}

uint16_t CAnswerReader::Word()
{
    uint8_t ab[2];
    Bytes(ab, sizeof(ab));
    return LoadLe16(ab);
}

uint32_t CAnswerReader::Dword()
{
    uint8_t ab[4];
    Bytes(ab, sizeof(ab));
    return LoadLe32(ab);
}

void CAnswerReader::Bytes(uint8_t* pOut, size_t cb)
{
    size_t cbHave = Remaining() < cb ? Remaining() : cb;
    if (cbHave)
        memcpy(pOut, _p + _i, cbHave);
    if (cb > cbHave)
        memset(pOut + cbHave, 0, cb - cbHave);
    // Advances by cbHave and not by cb, so _i never passes _cb and Remaining() cannot wrap.
    _i += cbHave;
}

void CAnswerWriter::Word(uint16_t w)
{
    uint8_t ab[2];
    StoreLe16(ab, w);
    Byte(ab[0]);
    Byte(ab[1]);
}

void CAnswerWriter::Dword(uint32_t dw)
{
    uint8_t ab[4];
    StoreLe32(ab, dw);
    for (uint8_t b : ab)
        Byte(b);
}
