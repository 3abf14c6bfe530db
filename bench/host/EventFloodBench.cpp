// The plug-in under event floods, through its public operations: a list of far-future note-ons
// (deltaFrames near the 32-bit limit), the list of in-block notes and the 64-frame blocks that follow
// 400,000 of them. Each case reports the longest single call as well as the mean; a 64-frame block at
// 44.1 kHz lasts 1.45 ms.
#include "host/DrumPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace korval;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kBlockFrames = 64;
constexpr std::int32_t kFloodLists = 200;
constexpr std::int32_t kListEvents = 2000;

// A host-built list of count note-ons; deltaFrames of event i is firstFrame + i * step.
class NoteList {
public:
    NoteList(std::int32_t count, std::int32_t firstFrame, std::int32_t step)
        : midi(static_cast<std::size_t>(count)), storage(sizeof(vst::VstEvents) + midi.size() * sizeof(void*))
    {
        auto* header = list();
        header->numEvents = count;
        for (std::size_t i = 0; i < midi.size(); ++i) {
            vst::VstMidiEvent& event = midi[i];
            event.type = vst::kVstMidiType;
            event.byteSize = sizeof(vst::VstMidiEvent);
            event.deltaFrames = firstFrame + static_cast<std::int32_t>(i) * step;
            event.midiData[0] = static_cast<char>(0x90);
            event.midiData[1] = static_cast<char>(35 + i % 17);
            event.midiData[2] = 100;
            header->events[i] = reinterpret_cast<vst::VstEvent*>(&event);
        }
    }
    vst::VstEvents* list() { return reinterpret_cast<vst::VstEvents*>(storage.data()); }

private:
    std::vector<vst::VstMidiEvent> midi;
    std::vector<std::byte> storage;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void renderBlock(DrumPlugin& plugin, std::vector<float>& left, std::vector<float>& right)
{
    float* outputs[2] = {left.data(), right.data()};
    plugin.processReplacing(nullptr, outputs, kBlockFrames);
    benchmark::DoNotOptimize(left.data());
}

// One list of 2000 note-ons due state.range(0) frames ahead and one block, over and over: the flood as
// it arrives. Near the 32-bit limit the records are beyond any queue's reach; 500,000 frames ahead they
// are queued until the queue is full, and then each one that comes is the latest and goes.
void futureList(benchmark::State& state)
{
    auto plugin = std::make_unique<DrumPlugin>(nullptr);
    NoteList flood(kListEvents, static_cast<std::int32_t>(state.range(0)), 1);
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    double longest = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        plugin->processEvents(flood.list());
        renderBlock(*plugin, left, right);
        longest = std::max(longest, millisecondsSince(start));
    }
    state.counters["longestCallMs"] = longest;
    state.SetItemsProcessed(state.iterations() * kListEvents);
}

// After 400,000 far-future note-ons (200 lists of 2000): one list of 2000 note-ons inside the block,
// then the blocks that play them.
void inBlockListAfterFlood(benchmark::State& state)
{
    auto plugin = std::make_unique<DrumPlugin>(nullptr);
    NoteList flood(kListEvents, 2147483647 - kListEvents, 1);
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    for (std::int32_t i = 0; i < kFloodLists; ++i) {
        plugin->processEvents(flood.list());
        renderBlock(*plugin, left, right);
    }
    NoteList notes(kListEvents, 0, 0);
    double longestEvents = 0.0;
    double longestBlock = 0.0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        plugin->processEvents(notes.list());
        longestEvents = std::max(longestEvents, millisecondsSince(start));
        // The notes' delays reach a few frames into the second block.
        for (std::int32_t block = 0; block < 3; ++block) {
            start = Clock::now();
            renderBlock(*plugin, left, right);
            longestBlock = std::max(longestBlock, millisecondsSince(start));
        }
    }
    state.counters["longestEventsMs"] = longestEvents;
    state.counters["longestBlockMs"] = longestBlock;
}

BENCHMARK(futureList)
    ->Name("EventFlood/FarFutureList2000AndBlock")
    ->Arg(2147483647 - kListEvents)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(futureList)
    ->Name("EventFlood/NearFutureList2000AndBlock")
    ->Arg(500000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(inBlockListAfterFlood)
    ->Name("EventFlood/InBlockList2000After400000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

BENCHMARK_MAIN();
