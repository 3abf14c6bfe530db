// Tells a test script whether this processor runs the engine's copy of a vector width: exit status 0
// if it does, 77 if it does not (the test is then skipped), 2 for a name that is no width.
// Usage: korval-lane-width-check WIDTH (plain, sse2, avx2 or avx512)
#include "voices/DrumEngine.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

int main(int argc, char** argv)
{
    using korval::LaneWidth;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WIDTH\n", argv[0]);
        return 2;
    }
    for (const LaneWidth width : {LaneWidth::Plain, LaneWidth::Sse2, LaneWidth::Avx2, LaneWidth::Avx512}) {
        if (std::strcmp(argv[1], korval::laneWidthName(width)) == 0)
            return korval::canRunLaneWidth(width) ? 0 : 77;
    }
    std::fprintf(stderr, "%s: no such lane width: %s\n", argv[0], argv[1]);
    return 2;
}
