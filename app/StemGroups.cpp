// The table of instrument groups by their Level parameters.
#include "app/StemGroups.h"
#include "params/ParameterTable.h"

#include <array>
#include <string_view>

namespace korval {

namespace {

// The group's file names and the Level parameters of the instruments its owner shapes, in table order.
constexpr StemGroup stemGroup(const char* house, const char* elektro, const char* classic,
                              ParameterOwner owner)
{
    // Slots beyond levelCount keep index 0, which is itself a valid row of the table, so a reader
    // must stop at levelCount.
    StemGroup group{{house, elektro, classic}, {0, 0, 0}, 0};
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        const ParameterInfo& row = kParameterTable[static_cast<std::size_t>(index)];
        if (row.owner == owner && std::string_view(row.label) == "Level")
            group.levels[group.levelCount++] = index;
    }
    return group;
}

// Built during compilation: an owner with a fourth Level row would write past the three slots of
// levels, which a constant expression rejects, so the build stops.
constexpr std::array<StemGroup, 7> kGroups = {{
    stemGroup("bass", "bass", "bass", ParameterOwner::BassDrum),
    stemGroup("snare", "snare", "snare", ParameterOwner::SnareDrum),
    stemGroup("toms", "toms", "toms", ParameterOwner::Toms),
    stemGroup("rimshot", "cowbell", "scratch", ParameterOwner::Rimshot),
    stemGroup("clap", "clap", "clap", ParameterOwner::Clap),
    stemGroup("hihats", "hihats", "hihats", ParameterOwner::HiHats),
    stemGroup("cymbals", "cymbals", "cymbals", ParameterOwner::Cymbals),
}};

} // namespace

std::span<const StemGroup> stemGroups()
{
    return kGroups;
}

std::vector<ParameterSetting> stemParameters(std::span<const ParameterSetting> mix, std::size_t group)
{
    // The mix's settings go first and the zeros after them, so where the mix also sets another
    // group's Level, the zero is the later entry.
    std::vector<ParameterSetting> settings(mix.begin(), mix.end());
    for (std::size_t other = 0; other < kGroups.size(); ++other) {
        // A group of 7 or more matches no entry here, so every group's Level is then set to 0.
        if (other == group)
            continue;
        for (std::int32_t i = 0; i < kGroups[other].levelCount; ++i)
            settings.push_back({kGroups[other].levels[i], 0.0f});
    }
    return settings;
}

} // namespace korval
