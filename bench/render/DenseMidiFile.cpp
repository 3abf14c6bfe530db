// Writes the dense benchmark part of a given length as a Standard MIDI File, for timing renderer
// programs on it: korval_dense_midi SECONDS FILE.
#include "bench/DenseMidiFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: korval_dense_midi SECONDS FILE.mid\n");
        return 2;
    }
    char* end = nullptr;
    const double seconds = std::strtod(argv[1], &end);
    if (end == argv[1] || *end != '\0' || !(seconds > 0.0 && seconds <= 7200.0)) {
        std::fprintf(stderr,
                     "korval_dense_midi: the length must be a number of seconds, above 0 and up to 7200\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = korval::bench::denseMidiFile(seconds);
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "korval_dense_midi: %s: cannot write the file\n", argv[2]);
        return 1;
    }
    return 0;
}
