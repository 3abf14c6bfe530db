// The 48 parameters as the host sees them: names per kit, label, default, MIDI controller and the
// instrument group whose sound each one shapes. Code looks a row up by parameter index.
#pragma once

#include "dsp/LaneSet.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace korval {
KORVAL_LANES_BEGIN

// The group that turns a parameter's value into derived values of the sound.
enum class ParameterOwner : std::int32_t {
    BassDrum,
    SnareDrum,
    Toms,
    Rimshot,
    Clap,
    HiHats,
    Cymbals,
    Master
};

// A name entry for a kit in which the parameter has no name: the host's buffer is left as it was.
inline constexpr const char* kNoName = nullptr;

struct ParameterInfo {
    std::array<const char*, 3> names{}; // indexed by kit: House, Elektro, Classic
    const char* label = "";
    float defaultValue = 0.5f;
    std::int32_t controller = -1; // MIDI controller number that sets the value (controller value / 127)
    ParameterOwner owner = ParameterOwner::Master;
};

inline constexpr std::int32_t kParameterCount = 48;
inline constexpr std::int32_t kMasterLevelIndex = 47;

namespace detail {
constexpr ParameterInfo row(const char* name, const char* label, std::int32_t controller,
                            ParameterOwner owner)
{
    return ParameterInfo{{name, name, name}, label, 0.5f, controller, owner};
}
constexpr ParameterInfo rowPerKit(const char* house, const char* elektro, const char* classic,
                                  const char* label, std::int32_t controller, ParameterOwner owner)
{
    return ParameterInfo{{house, elektro, classic}, label, 0.5f, controller, owner};
}
} // namespace detail

inline constexpr std::array<ParameterInfo, kParameterCount> kParameterTable = {{
    detail::row("Bass", "Level", 40, ParameterOwner::BassDrum),
    detail::row("Bass", "Pan", 41, ParameterOwner::BassDrum),
    detail::row("Bass", "Tune", 42, ParameterOwner::BassDrum),
    detail::row("Bass", "Pitch", 43, ParameterOwner::BassDrum),
    detail::row("Bass", "Decay", 44, ParameterOwner::BassDrum),
    detail::row("Bass", "Release", 45, ParameterOwner::BassDrum),
    detail::rowPerKit("Bass", kNoName, kNoName, "Attack", 46, ParameterOwner::BassDrum),
    detail::row("Snare", "Level", 47, ParameterOwner::SnareDrum),
    detail::row("Snare", "Pan", 48, ParameterOwner::SnareDrum),
    detail::row("Snare", "Tune", 49, ParameterOwner::SnareDrum),
    detail::row("Snare", "Decay", 50, ParameterOwner::SnareDrum),
    detail::row("Snare", "Snap", 51, ParameterOwner::SnareDrum),
    detail::row("Low Tom", "Level", 52, ParameterOwner::Toms),
    detail::row("Low Tom", "Pan", 53, ParameterOwner::Toms),
    detail::row("Low Tom", "Tune", 54, ParameterOwner::Toms),
    detail::rowPerKit("Low Tom", kNoName, "Low Tom", "Decay", 55, ParameterOwner::Toms),
    detail::row("Mid Tom", "Level", 56, ParameterOwner::Toms),
    detail::row("Mid Tom", "Pan", 57, ParameterOwner::Toms),
    detail::row("Mid Tom", "Tune", 58, ParameterOwner::Toms),
    detail::rowPerKit("Mid Tom", kNoName, "Mid Tom", "Decay", 59, ParameterOwner::Toms),
    detail::row("Hi Tom", "Level", 60, ParameterOwner::Toms),
    detail::row("Hi Tom", "Pan", 61, ParameterOwner::Toms),
    detail::row("Hi Tom", "Tune", 62, ParameterOwner::Toms),
    detail::rowPerKit("Hi Tom", kNoName, "Hi Tom", "Decay", 63, ParameterOwner::Toms),
    detail::rowPerKit("Rimshot", "Cowbell", "Scratch", "Level", 64, ParameterOwner::Rimshot),
    detail::rowPerKit("Rimshot", "Cowbell", "Scratch", "Pan", 65, ParameterOwner::Rimshot),
    detail::row("Clap", "Level", 66, ParameterOwner::Clap),
    detail::row("Clap", "Pan", 67, ParameterOwner::Clap),
    detail::row("Clap", "Tune1", 68, ParameterOwner::Clap),
    detail::row("Clap", "Tune2", 69, ParameterOwner::Clap),
    detail::row("Clap", "Decay1", 70, ParameterOwner::Clap),
    detail::row("Clap", "Decay2", 71, ParameterOwner::Clap),
    detail::row("Clap", "Decay3", 72, ParameterOwner::Clap),
    detail::row("Clap", "Reverb", 73, ParameterOwner::Clap),
    detail::row("Hihats", "Level", 74, ParameterOwner::HiHats),
    detail::row("Hihats", "Pan", 75, ParameterOwner::HiHats),
    detail::row("Hihats", "Tune", 76, ParameterOwner::HiHats),
    detail::row("Closed", "Decay", 77, ParameterOwner::HiHats),
    detail::row("Open", "Decay", 78, ParameterOwner::HiHats),
    detail::row("Crash", "Level", 79, ParameterOwner::Cymbals),
    detail::row("Crash", "Pan", 80, ParameterOwner::Cymbals),
    detail::row("Crash", "Tune", 81, ParameterOwner::Cymbals),
    detail::row("Crash", "Decay", 82, ParameterOwner::Cymbals),
    detail::row("Ride", "Level", 83, ParameterOwner::Cymbals),
    detail::row("Ride", "Pan", 84, ParameterOwner::Cymbals),
    detail::row("Ride", "Tune", 85, ParameterOwner::Cymbals),
    detail::row("Ride", "Decay", 86, ParameterOwner::Cymbals),
    ParameterInfo{{"Master", "Master", "Master"}, "Level", 0.75f, 7, ParameterOwner::Master},
}};
static_assert(kParameterTable.size() == static_cast<std::size_t>(kParameterCount));
static_assert(kParameterTable[kMasterLevelIndex].owner == ParameterOwner::Master);

namespace detail {
// Not a constant expression: a constant initialised from a lookup that finds no row fails to compile.
inline std::int32_t noParameterHasThisOwnerNameAndLabel()
{
    return -1;
}
} // namespace detail

// The index of the row of owner whose House-kit name and label are name and label. Code that needs a
// parameter's number takes it from here, so each constant names the row it means.
inline constexpr std::int32_t parameterIndex(ParameterOwner owner, std::string_view name,
                                             std::string_view label)
{
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        const ParameterInfo& row = kParameterTable[static_cast<std::size_t>(index)];
        if (row.owner == owner && row.names[0] != kNoName && name == row.names[0] && label == row.label)
            return index;
    }
    return detail::noParameterHasThisOwnerNameAndLabel();
}
static_assert(parameterIndex(ParameterOwner::Master, "Master", "Level") == kMasterLevelIndex);

inline constexpr bool isParameterIndex(std::int32_t index)
{
    return index >= 0 && index < kParameterCount;
}

// The name a host sees for a parameter in a kit (0 House, 1 Elektro, 2 Classic), or kNoName when the
// kit leaves it unnamed or either index is out of range.
inline constexpr const char* parameterName(std::int32_t index, std::int32_t kit)
{
    if (!isParameterIndex(index) || kit < 0 || kit > 2)
        return kNoName;
    return kParameterTable[static_cast<std::size_t>(index)].names[static_cast<std::size_t>(kit)];
}

// The parameter a MIDI controller number sets, or -1 for a controller that sets none. Built from the
// table's controller column so the two can never disagree.
inline constexpr std::array<std::int8_t, 128> kControllerParameters = [] {
    std::array<std::int8_t, 128> map{};
    for (auto& entry : map)
        entry = -1;
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        map[static_cast<std::size_t>(kParameterTable[static_cast<std::size_t>(index)].controller)] =
            static_cast<std::int8_t>(index);
    return map;
}();

inline constexpr std::int32_t parameterForController(std::int32_t controller)
{
    if (controller < 0 || controller > 127)
        return -1;
    return kControllerParameters[static_cast<std::size_t>(controller)];
}

KORVAL_LANES_END
} // namespace korval
