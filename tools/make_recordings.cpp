// Writes the three cymbal recordings (crash.raw, ride.raw, hihats909.raw) into the folder given as the
// only argument: raw unsigned 8-bit mono at 32000 Hz, the same bytes on every machine.
#include "tools/RecordingSynthesis.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* file;
        std::vector<std::uint8_t> bytes;
    } recordings[] = {
        {"crash.raw", korval::recordings::synthesiseCrash()},
        {"ride.raw", korval::recordings::synthesiseRide()},
        {"hihats909.raw", korval::recordings::synthesiseHihats()},
    };
    for (const auto& recording : recordings) {
        const std::string path = folder + "/" + recording.file;
        if (!writeFile(path, recording.bytes)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
