// Runs the channel's fuzz target without libFuzzer: generated inputs (capsule replies with
// chosen size and length fields, handshake replies with random public values), or the files
// named on the command line.
#include <stdint.h>
#include <stdio.h>

#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc > 1) {
        for (int i = 1; i < argc; i++) {
            FILE* f = fopen(argv[i], "rb");
            if (!f) {
                fprintf(stderr, "cannot open %s\n", argv[i]);
                return 2;
            }
            std::vector<uint8_t> buf;
            int c;
            while ((c = fgetc(f)) != EOF)
                buf.push_back((uint8_t)c);
            fclose(f);
            LLVMFuzzerTestOneInput(buf.data(), buf.size());
        }
        return 0;
    }
    std::mt19937 gen(20161215);
    const int cInputs = 600;
    for (int iter = 0; iter < cInputs; iter++) {
        std::vector<uint8_t> buf(1 + gen() % 400);
        for (uint8_t& b : buf)
            b = (uint8_t)gen();
        if (buf.size() > 13 && buf[0] % 3 != 0) {
            // Capsule replies: small reply lengths, and size and length fields near the edges.
            buf[1] = (uint8_t)(gen() % 48);
            buf[2] = 0;
            buf[3] = 0xFF;
            buf[4] = 0xFF;
            static const uint32_t kFields[] = {0, 1, 11, 12, 15, 16, 17, 24, 40, 47, 48, 64, 0x7FFFFFFF, 0xFFFFFFFF};
            uint32_t dwLength = kFields[gen() % 14], dwSize = kFields[gen() % 14];
            for (int i = 0; i < 4; i++) {
                buf[5 + i] = (uint8_t)(dwLength >> (8 * i));
                buf[9 + i] = (uint8_t)(dwSize >> (8 * i));
            }
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    printf("%d generated inputs passed\n", cInputs);
    return 0;
}
