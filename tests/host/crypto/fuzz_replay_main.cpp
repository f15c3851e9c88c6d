// Runs the fuzz target without libFuzzer (compilers that lack it): a fixed number of generated
// inputs, or the files named on the command line.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc > 1) {
        for (int i = 1; i < argc; i++) {
            FILE* f = fopen(argv[i], "rb");
            if (f == NULL) {
                fprintf(stderr, "cannot open %s\n", argv[i]);
                return 2;
            }
            std::vector<uint8_t> buf;
            int c;
            while ((c = fgetc(f)) != EOF) {
                buf.push_back((uint8_t)c);
            }
            fclose(f);
            LLVMFuzzerTestOneInput(buf.data(), buf.size());
        }
        return 0;
    }
    std::mt19937 gen(12345);
    for (int iter = 0; iter < 4000; iter++) {
        std::vector<uint8_t> buf(4 + gen() % 900);
        for (uint8_t& b : buf) {
            b = (uint8_t)gen();
        }
        // Mostly lengths within the capacity, some past it.
        for (int i = 1; i <= 3; i++) {
            buf[i] = (uint8_t)(gen() % 8 == 0 ? gen() : gen() % 68);
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    printf("4000 generated inputs passed\n");
    return 0;
}
