// The table of instrument groups by their Level parameters.
#include "app/StemGroups.h"

#include <array>

namespace korval {

namespace {

constexpr std::array<StemGroup, 7> kGroups = {{
    {{"bass", "bass", "bass"}, {0, 0, 0}, 1},
    {{"snare", "snare", "snare"}, {7, 0, 0}, 1},
    {{"toms", "toms", "toms"}, {12, 16, 20}, 3},
    {{"rimshot", "cowbell", "scratch"}, {24, 0, 0}, 1},
    {{"clap", "clap", "clap"}, {26, 0, 0}, 1},
    {{"hihats", "hihats", "hihats"}, {34, 0, 0}, 1},
    {{"cymbals", "cymbals", "cymbals"}, {39, 43, 0}, 2},
}};

} // namespace

std::span<const StemGroup> stemGroups()
{
    return kGroups;
}

std::vector<ParameterSetting> stemParameters(std::span<const ParameterSetting> mix, std::size_t group)
{
    std::vector<ParameterSetting> settings(mix.begin(), mix.end());
    for (std::size_t other = 0; other < kGroups.size(); ++other) {
        if (other == group)
            continue;
        for (std::int32_t i = 0; i < kGroups[other].levelCount; ++i)
            settings.push_back({kGroups[other].levels[i], 0.0f});
    }
    return settings;
}

} // namespace korval
