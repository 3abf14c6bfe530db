// The LV2 plug-in's identity and ports: their indices, and the names and symbols hosts see, derived
// from the parameter table so that the description and the code can never disagree.
#pragma once

#include "params/ParameterTable.h"

#include <cstdint>
#include <string>

namespace korval::lv2 {

// The plug-in's URI. Hosts keep it in their sessions: it never changes.
inline constexpr const char* kPluginUri = "urn:korvaltronique:drums";

// Port indices in the order the description lists them.
inline constexpr std::uint32_t kMidiInputPort = 0;
inline constexpr std::uint32_t kLeftOutputPort = 1;
inline constexpr std::uint32_t kRightOutputPort = 2;
inline constexpr std::uint32_t kKitPort = 3;
inline constexpr std::uint32_t kFirstParameterPort = 4; // then the 48 parameters in table order
inline constexpr std::uint32_t kPortCount = kFirstParameterPort + kParameterCount;

inline constexpr std::uint32_t parameterPort(std::int32_t index)
{
    return kFirstParameterPort + static_cast<std::uint32_t>(index);
}

// The symbols of the ports that are not parameters.
inline constexpr const char* kMidiInputSymbol = "midi_in";
inline constexpr const char* kLeftOutputSymbol = "out_left";
inline constexpr const char* kRightOutputSymbol = "out_right";
inline constexpr const char* kKitSymbol = "kit";

// The parameter's instrument name as it reads in every kit: the kits' distinct names in kit order,
// joined by "/" ("Rimshot/Cowbell/Scratch"); a kit that leaves the parameter unnamed adds nothing.
inline std::string instrumentNameOfAllKits(std::int32_t index)
{
    std::string joined;
    for (std::int32_t kit = 0; kit < 3; ++kit) {
        const char* name = parameterName(index, kit);
        if (name == kNoName)
            continue;
        bool seen = false;
        for (std::int32_t earlier = 0; earlier < kit; ++earlier) {
            const char* other = parameterName(index, earlier);
            seen = seen || (other != kNoName && std::string(other) == name);
        }
        if (!seen)
            joined += (joined.empty() ? "" : "/") + std::string(name);
    }
    return joined;
}

// The port's name: the instrument name of every kit and the label, "Rimshot/Cowbell/Scratch Level".
inline std::string parameterPortName(std::int32_t index)
{
    return instrumentNameOfAllKits(index) + " " + kParameterTable[static_cast<std::size_t>(index)].label;
}

// The port's symbol: its name in lower case, each run of characters other than letters and digits
// turned into one "_" and none at either end: "rimshot_cowbell_scratch_level", "hi_tom_decay".
inline std::string parameterPortSymbol(std::int32_t index)
{
    std::string symbol;
    bool pendingSeparator = false;
    for (const char c : parameterPortName(index)) {
        const bool letter = c >= 'a' && c <= 'z';
        const bool capital = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || capital || digit)) {
            pendingSeparator = !symbol.empty();
            continue;
        }
        if (pendingSeparator)
            symbol += '_';
        pendingSeparator = false;
        symbol += capital ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return symbol;
}

} // namespace korval::lv2
