// The instrument groups a render can be split into, each with the Level parameters that silence it.
#pragma once

#include "app/OfflineRenderer.h"

#include <span>
#include <string>
#include <vector>

namespace korval {

struct StemGroup {
    const char* fileNames[3]; // per program: House, Elektro, Classic
    std::int32_t levels[3];   // the group's Level parameters
    std::int32_t levelCount;
};

// Bass drum, snare, the three toms, note 37's instrument, clap, hi-hats, crash and ride. The groups
// cover every instrument, and each Level scales only its own, so the stems add up to the mix.
std::span<const StemGroup> stemGroups();

// The settings of one stem: the mix's own parameter settings, then every other group's Level at 0.
std::vector<ParameterSetting> stemParameters(std::span<const ParameterSetting> mix, std::size_t group);

} // namespace korval
