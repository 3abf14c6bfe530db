// Chooses among the copies of the engine this build carries. Compiled once, for the baseline
// instruction set: it must run on any processor the module loads on.
#include "voices/DrumEngine.h"

#include "dsp/LaneSet.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace korval {

// The copies' factories, each in its copy's namespace (dsp/LaneSet.h). This file's own copy is the
// baseline: SSE2 on x86, plain values elsewhere.
KORVAL_LANES_BEGIN
DrumEngine* newVoiceEngine();
KORVAL_LANES_END
#if defined(KORVAL_HAS_AVX2_LANES)
namespace lanes_avx2 {
DrumEngine* newVoiceEngine();
}
#endif
#if defined(KORVAL_HAS_AVX512_LANES)
namespace lanes_avx512 {
DrumEngine* newVoiceEngine();
}
#endif

DrumEngine::~DrumEngine() = default;

const char* laneWidthName(LaneWidth width)
{
    switch (width) {
    case LaneWidth::Sse2:
        return "sse2";
    case LaneWidth::Avx2:
        return "avx2";
    case LaneWidth::Avx512:
        return "avx512";
    case LaneWidth::Plain:
        break;
    }
    return "plain";
}

bool canRunLaneWidth(LaneWidth width)
{
    if (width == KORVAL_LANE_WIDTH_OF_BUILD)
        return true;
        // The processor's checks include the operating system's saving of the wide registers.
#if defined(KORVAL_HAS_AVX2_LANES)
    if (width == LaneWidth::Avx2) {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }
#endif
#if defined(KORVAL_HAS_AVX512_LANES)
    if (width == LaneWidth::Avx512) {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
               __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }
#endif
    return false;
}

LaneWidth widestLaneWidth()
{
    for (const LaneWidth width : {LaneWidth::Avx512, LaneWidth::Avx2}) {
        if (canRunLaneWidth(width))
            return width;
    }
    return KORVAL_LANE_WIDTH_OF_BUILD;
}

LaneWidth chosenLaneWidth()
{
    const char* named = std::getenv("KORVAL_LANE_WIDTH");
    if (named != nullptr) {
        for (const LaneWidth width :
             {LaneWidth::Plain, LaneWidth::Sse2, LaneWidth::Avx2, LaneWidth::Avx512}) {
            if (std::strcmp(named, laneWidthName(width)) == 0 && canRunLaneWidth(width))
                return width;
        }
    }
    return widestLaneWidth();
}

DrumEngine* newDrumEngine(LaneWidth width)
{
    if (!canRunLaneWidth(width))
        width = widestLaneWidth();
#if defined(KORVAL_HAS_AVX512_LANES)
    if (width == LaneWidth::Avx512)
        return lanes_avx512::newVoiceEngine();
#endif
#if defined(KORVAL_HAS_AVX2_LANES)
    if (width == LaneWidth::Avx2)
        return lanes_avx2::newVoiceEngine();
#endif
    return newVoiceEngine();
}

} // namespace korval
