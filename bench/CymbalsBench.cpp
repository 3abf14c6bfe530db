// Cost of one frame of the voice engine while the hats, crash or ride sound, per kit and precision.
// Each case strikes its notes every 1024 frames (23 ms at 44.1 kHz), so the instrument never falls
// silent; the engine's idle frame (VoiceEngine/*512) is the baseline to subtract. "Cymbals" strikes
// the closed hat, crash and ride together; "EveryNote" strikes all of notes 35..51, staggered.
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using korval::KitModel;

constexpr std::int32_t kStrikeFrames = 1024;

template <KitModel Kit, typename T> void strikeEvery(benchmark::State& state, std::vector<std::int32_t> notes)
{
    const auto engine = korval::bench::freshEngine(state);
    if (!engine)
        return;
    const auto spacing = static_cast<std::int64_t>(kStrikeFrames / static_cast<std::int32_t>(notes.size()));
    const auto count = static_cast<std::int64_t>(notes.size());
    korval::bench::renderPattern<Kit, T>(state, *engine, [&](std::int64_t frame) {
        const std::int64_t position = frame % kStrikeFrames;
        if (position % spacing == 0) {
            const auto n = static_cast<std::size_t>(position / spacing);
            if (n < notes.size())
                engine->triggerNote(Kit, notes[n], 100);
        }
        return korval::bench::nextStrike(frame, spacing, count, kStrikeFrames);
    });
}

struct Strike {
    const char* name;
    std::vector<std::int32_t> notes;
};

template <KitModel Kit, typename T> void registerKit(const char* kitName)
{
    std::vector<std::int32_t> everyNote;
    for (std::int32_t note = korval::kLowestNote; note <= korval::kHighestNote; ++note)
        everyNote.push_back(note);
    const std::vector<Strike> strikes = {
        {"ClosedHat", {42}}, {"OpenHat", {46}},         {"Crash", {49}},
        {"Ride", {51}},      {"Cymbals", {42, 49, 51}}, {"EveryNote", everyNote},
    };
    const std::string precision = std::is_same_v<T, float> ? "Single" : "Double";
    for (const Strike& strike : strikes) {
        const std::string name = "Cymbals/" + precision + kitName + "/" + strike.name;
        benchmark::RegisterBenchmark(name.c_str(), [notes = strike.notes](benchmark::State& state) {
            strikeEvery<Kit, T>(state, notes);
        });
    }
}

const bool registered = [] {
    registerKit<KitModel::House, float>("House");
    registerKit<KitModel::Elektro, float>("Elektro");
    registerKit<KitModel::Classic, float>("Classic");
    registerKit<KitModel::House, double>("House");
    registerKit<KitModel::Elektro, double>("Elektro");
    registerKit<KitModel::Classic, double>("Classic");
    return true;
}();

} // namespace
