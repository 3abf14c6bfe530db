// Cost of one frame of the voice engine while the hats, crash or ride sound, per kit and precision.
// Each case strikes its notes every 1024 frames (23 ms at 44.1 kHz), so the instrument never falls
// silent; the engine's idle frame (VoiceEngine/*512) is the baseline to subtract. "Cymbals" strikes
// the closed hat, crash and ride together; "EveryNote" strikes all of notes 35..51, staggered.
#include "params/ParameterTable.h"
#include "voices/VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using korval::KitModel;

constexpr std::int32_t kStrikeFrames = 1024;
constexpr std::int32_t kBlockFrames = 256;

template <KitModel Kit, typename T> void strikeEvery(benchmark::State& state, std::vector<std::int32_t> notes)
{
    auto engine = std::make_unique<korval::VoiceEngine>();
    if (!engine->initEngine()) {
        state.SkipWithError("engine initialisation failed");
        return;
    }
    engine->setSampleRate(44100.0f);
    for (std::int32_t index = 0; index < korval::kParameterCount; ++index)
        engine->setParameter(index, korval::kParameterTable[static_cast<std::size_t>(index)].defaultValue);

    std::vector<T> left(kBlockFrames);
    std::vector<T> right(kBlockFrames);
    const auto spacing = static_cast<std::int64_t>(kStrikeFrames / static_cast<std::int32_t>(notes.size()));
    std::int64_t frame = 0;
    auto events = [&](std::int32_t i) {
        const std::int64_t position = (frame + i) % kStrikeFrames;
        if (position % spacing != 0)
            return;
        const auto n = static_cast<std::size_t>(position / spacing);
        if (n < notes.size())
            engine->triggerNote(Kit, notes[n], 100);
    };
    for (auto _ : state) {
        if constexpr (std::is_same_v<T, float>)
            engine->process(Kit, left.data(), right.data(), kBlockFrames, events);
        else
            engine->processDouble(Kit, left.data(), right.data(), kBlockFrames, events);
        frame += kBlockFrames;
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const auto frames = static_cast<double>(state.iterations()) * kBlockFrames;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    // Elapsed time per frame (shown in ns).
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
