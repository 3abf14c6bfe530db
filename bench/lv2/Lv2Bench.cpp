// The dense benchmark part through LV2 plug-ins in our lilv host, in 64-frame blocks at 44.1 kHz: ours
// and, for comparison, avldrums.lv2, a sampled drum kit Linux users load. Each iteration plays the
// whole minute. Reported: the run() time per frame, and the slowest block against the time a
// 64-frame block lasts (1.451 ms), the budget a real-time host gives it. The slowest block is given
// twice: in elapsed time, which on a busy machine is mostly the time the thread was not running, and
// in the thread's processor time, which is what the block itself cost.
#include "bench/DensePart.h"
#include "lv2/PortLayout.h"
#include "tests/lv2/Lv2Host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace korval::bench {
namespace {

using testing::ImmediateWorker;
using testing::Lv2Instance;
using testing::Lv2World;
using testing::SequenceBuffer;
using testing::UridMap;

constexpr std::uint32_t kBlockFrames = 64;
constexpr double kBlockBudgetSeconds = static_cast<double>(kBlockFrames) / kDenseSampleRate;
constexpr const char* kComparisonUri = "http://gareus.org/oss/lv2/avldrums#BlackPearl";

// One instance with every port connected: audio outputs to buffers, the atom input to the part's
// MIDI, atom outputs to empty chunks, control inputs at their defaults.
struct Player {
    explicit Player(const std::string& uri)
    {
        world.loadAll();
        world.loadBundle(testing::ourBundle());
        const LilvPlugin* plugin = world.plugin(uri);
        if (plugin == nullptr)
            return;
        instance = std::make_unique<Lv2Instance>(
            world, plugin, kDenseSampleRate,
            std::vector<const LV2_Feature*>{urids.mapFeature(), urids.unmapFeature(), worker.feature()});
        if (!instance->loaded())
            return;
        worker.attach(instance->get());
        const std::uint32_t ports = instance->portCount();
        controls.assign(ports, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, controls.data());
        for (float& value : controls)
            value = std::isnan(value) ? 0.0f : value;
        LilvNode* audio = lilv_new_uri(world.get(), LV2_CORE__AudioPort);
        LilvNode* atom = lilv_new_uri(world.get(), LV2_ATOM__AtomPort);
        LilvNode* output = lilv_new_uri(world.get(), LV2_CORE__OutputPort);
        for (std::uint32_t index = 0; index < ports; ++index) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            const bool isOutput = lilv_port_is_a(plugin, port, output);
            if (lilv_port_is_a(plugin, port, audio)) {
                audioOutputs.emplace_back(kBlockFrames, 0.0f);
                instance->connect(index, audioOutputs.back().data());
            } else if (lilv_port_is_a(plugin, port, atom)) {
                if (isOutput) {
                    atomOutputs.push_back(std::make_unique<SequenceBuffer>(urids));
                    atomOutputPorts.push_back(index);
                } else {
                    midiPort = index;
                }
            } else {
                instance->connect(index, &controls[index]);
            }
        }
        lilv_node_free(audio);
        lilv_node_free(atom);
        lilv_node_free(output);
        instance->activate();
    }

    bool ready() const { return instance != nullptr && instance->loaded() && midiPort != UINT32_MAX; }

    struct BlockTime {
        double elapsed = 0.0;   // seconds
        double processor = 0.0; // seconds of this thread's processor time
    };

    // One block: its events handed over, then run() timed alone; work the plug-in scheduled is
    // answered after it, as a host's worker thread would.
    BlockTime runBlock(const std::vector<TimedEvent>& events, std::size_t& next, std::int64_t start)
    {
        midi.clear();
        for (; next < events.size() && events[next].frame < start + kBlockFrames; ++next)
            midi.addMidi(events[next].frame - start,
                         {events[next].status, events[next].data1, events[next].data2});
        instance->connect(midiPort, midi.sequence());
        for (std::size_t i = 0; i < atomOutputs.size(); ++i) {
            atomOutputs[i]->prepareOutput(8192);
            instance->connect(atomOutputPorts[i], atomOutputs[i]->sequence());
        }
        timespec processorBegin{};
        timespec processorEnd{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &processorBegin);
        const auto begin = std::chrono::steady_clock::now();
        instance->run(kBlockFrames);
        const auto end = std::chrono::steady_clock::now();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &processorEnd);
        worker.deliverResponses();
        for (const std::vector<float>& buffer : audioOutputs)
            for (float sample : buffer)
                peak = std::max(peak, std::fabs(sample));
        return {std::chrono::duration<double>(end - begin).count(),
                static_cast<double>(processorEnd.tv_sec - processorBegin.tv_sec) +
                    static_cast<double>(processorEnd.tv_nsec - processorBegin.tv_nsec) * 1.0e-9};
    }

    Lv2World world;
    UridMap urids;
    ImmediateWorker worker;
    std::unique_ptr<Lv2Instance> instance;
    std::vector<float> controls;
    std::vector<std::vector<float>> audioOutputs;
    std::vector<std::unique_ptr<SequenceBuffer>> atomOutputs;
    std::vector<std::uint32_t> atomOutputPorts;
    SequenceBuffer midi{urids};
    std::uint32_t midiPort = UINT32_MAX;
    float peak = 0.0f;
};

void playDensePart(benchmark::State& state, const std::string& uri)
{
    Player player(uri);
    if (!player.ready()) {
        state.SkipWithError(("cannot instantiate " + uri + " (is it installed? .ci/install-deps)").c_str());
        return;
    }
    const std::vector<TimedEvent> events = densePart();
    const auto frames = static_cast<std::int64_t>(kDenseSeconds * kDenseSampleRate);
    // A second of silence first: a plug-in that loads its samples through the worker has them then.
    std::size_t none = 0;
    for (std::int64_t start = 0; start < kDenseSampleRate; start += kBlockFrames)
        player.runBlock({}, none, start);

    double slowest = 0.0;
    double slowestProcessor = 0.0;
    double total = 0.0;
    std::int64_t played = 0;
    for (auto _ : state) {
        double elapsed = 0.0;
        std::size_t next = 0;
        for (std::int64_t start = 0; start < frames; start += kBlockFrames) {
            const Player::BlockTime block = player.runBlock(events, next, start);
            elapsed += block.elapsed;
            slowest = std::max(slowest, block.elapsed);
            slowestProcessor = std::max(slowestProcessor, block.processor);
        }
        state.SetIterationTime(elapsed);
        total += elapsed;
        played += frames;
    }
    if (player.peak < 1.0e-3f)
        state.SkipWithError((uri + " played nothing").c_str());
    state.counters["ns_per_frame"] = total / static_cast<double>(played) * 1.0e9;
    state.counters["slowest_block_ms"] = slowest * 1.0e3;
    state.counters["budget_ms"] = kBlockBudgetSeconds * 1.0e3;
    state.counters["slowest_of_budget_pct"] = slowest / kBlockBudgetSeconds * 100.0;
    state.counters["slowest_block_cpu_ms"] = slowestProcessor * 1.0e3;
    state.counters["slowest_cpu_of_budget_pct"] = slowestProcessor / kBlockBudgetSeconds * 100.0;
    state.counters["peak"] = player.peak;
}

BENCHMARK_CAPTURE(playDensePart, Korvaltronique, std::string(lv2::kPluginUri))
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(playDensePart, AvlDrumsBlackPearl, std::string(kComparisonUri))
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korval::bench

BENCHMARK_MAIN();
