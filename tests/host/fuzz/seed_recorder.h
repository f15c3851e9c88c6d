// The seam played by the simulated driver (sim/driver), with every answer it gives written to
// an answer stream in the format the fuzzed driver reads (answer_stream.h): what the seed
// generator records a valid exchange with.
#pragma once

#include <vector>

#include "answer_stream.h"

namespace SeedRecorder {

// Answers from now on go to pOut (null: nowhere). With bPlainCapsules, a capsule reply is
// written deciphered under the simulated driver's session key, as the targets that encipher
// replies themselves take it.
void RecordTo(CAnswerWriter* pOut, bool bPlainCapsules);

// The bytes of the last "DriverVersion" read, as UTF-16LE.
const std::vector<uint8_t>& LastVersionValue();

}  // namespace SeedRecorder
