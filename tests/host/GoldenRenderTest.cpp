// Golden renders: long, dense sessions of every note in every kit, in both precisions and at several
// block sizes, must render exactly the samples whose hashes are committed in GoldenRenderHashes.h.
// Any change to the arithmetic, to the order of random draws or to when a block runs shows here as a
// changed hash, so work on speed can prove that it leaves every sample as it was.
//
// A case that fails says where its render moved: the first differing frame and the largest difference.
// Each case that passes leaves its samples, checked against the committed hash, as a reference render
// in the build folder (golden-renders/, native builds); a later failure there is placed to the frame.
// Without one (a fresh build, the Windows builds) the failure is placed to a window of
// kGoldenWindowFrames frames by the low-resolution envelope committed in GoldenRenderEnvelopes.h: per
// window a hash of the samples and their peak, whose change bounds the largest difference from below.
//
// The hashes and the envelopes are made by this program, never edited by hand, and remade only after
// a deliberate change of the sound, never to make a change pass: run from the source folder
//   KORVAL_GOLDEN_RENDER_OUTPUT=tests/host/GoldenRenderHashes.h
//   build/native/tests/korval_host_tests --gtest_filter='GoldenRenderHashes.*'
// (both on one line; the envelopes are written beside the hashes, as GoldenRenderEnvelopes.h), and
// commit both files with the change that explains them.
#include "tests/host/GoldenRenderComparison.h"
#include "tests/host/GoldenRenderEnvelopes.h"
#include "tests/host/GoldenRenderHashes.h"
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korval::testing {
namespace {

constexpr std::int32_t kParameterCount = 48;

// A host call or a MIDI message at an absolute frame of the session. Host calls are made between
// blocks, before the block that holds their frame; messages go into that block's event list.
struct SessionEvent {
    enum class Kind { Midi, Parameter, Program, SampleRate };
    std::int64_t frame = 0;
    Kind kind = Kind::Midi;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::int32_t index = 0; // parameter index or program
    float value = 0.0f;     // parameter value or sample rate
};

struct Session {
    std::int64_t frames = 0;
    std::vector<SessionEvent> events; // in frame order

    void midi(std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        events.push_back({frame, SessionEvent::Kind::Midi, status, data1, data2, 0, 0.0f});
    }
    void note(std::int64_t frame, std::int32_t number, std::int32_t velocity)
    {
        midi(frame, 0x99, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(velocity));
    }
    void parameter(std::int64_t frame, std::int32_t index, float value)
    {
        events.push_back({frame, SessionEvent::Kind::Parameter, 0, 0, 0, index, value});
    }
    void program(std::int64_t frame, std::int32_t program)
    {
        events.push_back({frame, SessionEvent::Kind::Program, 0, 0, 0, program, 0.0f});
    }
    void sampleRate(std::int64_t frame, float rate)
    {
        events.push_back({frame, SessionEvent::Kind::SampleRate, 0, 0, 0, 0, rate});
    }
    void sort()
    {
        std::stable_sort(events.begin(), events.end(),
                         [](const SessionEvent& a, const SessionEvent& b) { return a.frame < b.frame; });
    }
};

// The sessions' own pseudo-random numbers, independent of the plug-in's sequence.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : state(seed) {}
    std::int32_t roll(std::int32_t lowest, std::int32_t highest)
    {
        state = state * 1664525u + 1013904223u;
        const auto span = static_cast<std::uint32_t>(highest - lowest + 1);
        return lowest + static_cast<std::int32_t>((state >> 8) % span);
    }
    float unit() { return static_cast<float>(roll(0, 1000)) / 1000.0f; }

private:
    std::uint32_t state;
};

// 1.6 s at 44.1 kHz: a hat every 2756 frames and a random note (34..52, velocity 0..127, chords
// included) every 100..1200 frames, note-offs, controllers for random parameters inside blocks,
// host parameter changes between blocks, the master level, and an all-sound-off while notes sound.
Session grooveSession(std::int32_t program)
{
    Session session;
    session.frames = 72000;
    session.program(0, program);
    Dice dice(0x5EED0000u + static_cast<std::uint32_t>(program));
    for (std::int64_t frame = 0; frame < session.frames; frame += 2756)
        session.note(frame, dice.roll(0, 3) == 0 ? 46 : 42, dice.roll(40, 127));
    for (std::int64_t frame = 10; frame < session.frames; frame += dice.roll(100, 1200)) {
        const std::int32_t chord = dice.roll(0, 4) == 0 ? 3 : 1;
        for (std::int32_t k = 0; k < chord; ++k)
            session.note(frame, dice.roll(34, 52), dice.roll(0, 8) == 0 ? 0 : dice.roll(1, 127));
        if (dice.roll(0, 5) == 0)
            session.midi(frame + dice.roll(0, 300), 0x89, static_cast<std::uint8_t>(dice.roll(35, 51)), 64);
    }
    for (std::int64_t frame = 300; frame < session.frames; frame += dice.roll(1500, 4500))
        session.midi(frame, 0xB0, static_cast<std::uint8_t>(dice.roll(40, 86)),
                     static_cast<std::uint8_t>(dice.roll(0, 127)));
    for (std::int64_t frame = 5000; frame < session.frames; frame += 9000)
        session.parameter(frame, dice.roll(0, kParameterCount - 2), dice.unit());
    session.midi(20000, 0xB0, 7, 90);
    session.midi(41234, 0xB0, 123, 0);
    session.midi(60000, 0xB0, 7, 127);
    session.sort();
    return session;
}

// Long tails at 8 kHz, so filters and envelopes ring out to exact rest within the session: every
// parameter at a scattered value with every decay long, each note once, a long silence in which the
// tunings and levels change, each note again, a program change away and back (which silences every
// voice), and finally a change to 44.1 kHz with a last round of notes.
Session tailsSession(std::int32_t program)
{
    Session session;
    session.frames = 70000;
    session.sampleRate(0, 8000.0f);
    session.program(0, program);
    Dice dice(0x7A115000u + static_cast<std::uint32_t>(program));
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        session.parameter(0, index, 0.3f + 0.7f * dice.unit());
    for (const std::int32_t decay : {4, 5, 10, 15, 19, 23, 30, 31, 32, 37, 38, 42, 46})
        session.parameter(0, decay, 1.0f);
    for (std::int32_t note = 35; note <= 51; ++note)
        session.note(100 + 400 * (note - 35), note, dice.roll(60, 127));
    for (std::int64_t frame = 20000; frame < 44000; frame += 3000)
        session.parameter(frame, dice.roll(0, kParameterCount - 2), dice.unit());
    for (std::int32_t note = 35; note <= 51; ++note)
        session.note(44000 + 150 * (note - 35), note, dice.roll(1, 127));
    session.program(50000, (program + 1) % 3);
    session.note(50100, 38, 100);
    session.program(50300, program);
    for (std::int32_t note = 35; note <= 51; ++note)
        session.note(50400 + 97 * (note - 35), note, dice.roll(1, 127));
    session.sampleRate(60000, 44100.0f);
    for (std::int32_t note = 35; note <= 51; ++note)
        session.note(60100 + 300 * (note - 35), note, 127);
    session.sort();
    return session;
}

// Short sounds: every decay, release and time at 0 and every tuning at 0, each note alone and well
// apart, so envelopes end while resonant filters still ring and come to rest before the next note;
// then the same with every tuning at 1.
Session shortSession(std::int32_t program)
{
    Session session;
    session.frames = 60000;
    session.program(0, program);
    Dice dice(0x5A0E7000u + static_cast<std::uint32_t>(program));
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        session.parameter(0, index, 0.5f);
    for (const std::int32_t zero :
         {4, 5, 6, 10, 11, 15, 19, 23, 30, 31, 32, 33, 37, 38, 42, 46, 2, 9, 14, 18, 22, 28, 29, 36, 41, 45})
        session.parameter(0, zero, 0.0f);
    for (std::int32_t note = 35; note <= 51; ++note)
        session.note(200 + 1700 * (note - 35), note, dice.roll(90, 127));
    for (const std::int32_t tune : {2, 9, 14, 18, 22, 28, 29, 36, 41, 45})
        session.parameter(30000, tune, 1.0f);
    for (std::int32_t note = 35; note <= 51; ++note)
        session.note(30200 + 1700 * (note - 35), note, dice.roll(1, 127));
    session.sort();
    return session;
}

// Every parameter at 0, then at 1, while a note cycling over 35..51 sounds every 7 frames.
Session extremesSession(std::int32_t program)
{
    Session session;
    session.frames = 12000;
    session.program(0, program);
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        session.parameter(0, index, 0.0f);
        session.parameter(6000, index, 1.0f);
    }
    std::int32_t count = 0;
    for (std::int64_t frame = 0; frame < session.frames; frame += 7, ++count)
        session.note(frame, 35 + count % 17, 1 + (count * 37) % 127);
    session.sort();
    return session;
}

enum class PrecisionMode { Single, Double, Alternating };

struct GoldenCase {
    std::string name;
    std::int32_t program = 0;
    std::string session; // "groove", "tails" or "extremes"
    PrecisionMode precision = PrecisionMode::Single;
    std::int32_t blockSize = 512;
};

Session sessionFor(const GoldenCase& golden)
{
    if (golden.session == "groove")
        return grooveSession(golden.program);
    if (golden.session == "tails")
        return tailsSession(golden.program);
    if (golden.session == "short")
        return shortSession(golden.program);
    return extremesSession(golden.program);
}

std::vector<GoldenCase> goldenCases()
{
    struct Layout {
        const char* session;
        std::int32_t blockSize;
    };
    const Layout layouts[] = {{"groove", 512}, {"groove", 47},    {"tails", 512}, {"tails", 47},
                              {"extremes", 1}, {"extremes", 512}, {"short", 512}, {"short", 64}};
    const char* const kitNames[] = {"House", "Elektro", "Classic"};
    std::vector<GoldenCase> cases;
    for (std::int32_t program = 0; program < 3; ++program) {
        for (const Layout& layout : layouts) {
            for (const PrecisionMode precision : {PrecisionMode::Single, PrecisionMode::Double}) {
                GoldenCase golden;
                golden.program = program;
                golden.session = layout.session;
                golden.precision = precision;
                golden.blockSize = layout.blockSize;
                golden.name = std::string(kitNames[program]) + "_" + layout.session + "_" +
                              (precision == PrecisionMode::Single ? "Single" : "Double") + "_" +
                              std::to_string(layout.blockSize);
                cases.push_back(golden);
            }
        }
        // A host that switches precision from block to block: the two paths share envelope and gate
        // states, each keeps its own filter and oscillator states.
        GoldenCase alternating;
        alternating.program = program;
        alternating.session = "groove";
        alternating.precision = PrecisionMode::Alternating;
        alternating.blockSize = 128;
        alternating.name = std::string(kitNames[program]) + "_groove_Alternating_128";
        cases.push_back(alternating);
    }
    return cases;
}

// Whether the case renders its block blockIndex in single precision.
bool rendersSingleBlock(const GoldenCase& golden, std::int64_t blockIndex)
{
    return golden.precision == PrecisionMode::Single ||
           (golden.precision == PrecisionMode::Alternating && blockIndex % 2 == 0);
}

// The hash of a render of the case: each block's samples in the precision it was rendered in
// (single-precision samples are held widened exactly, so narrowing gives back their bits).
std::uint64_t goldenHash(const GoldenCase& golden, const RenderRecord& render)
{
    SampleHash hash;
    const auto frames = static_cast<std::int64_t>(render.left.size());
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const auto i = static_cast<std::size_t>(frame);
        if (rendersSingleBlock(golden, frame / golden.blockSize)) {
            hash.add(static_cast<float>(render.left[i]));
            hash.add(static_cast<float>(render.right[i]));
        } else {
            hash.add(render.left[i]);
            hash.add(render.right[i]);
        }
    }
    return hash.result();
}

template <typename T>
void renderBlock(TestHost& host, std::vector<T>& left, std::vector<T>& right, std::int32_t frames,
                 RenderRecord& render)
{
    std::fill(left.begin(), left.end(), std::numeric_limits<T>::quiet_NaN());
    std::fill(right.begin(), right.end(), std::numeric_limits<T>::quiet_NaN());
    host.render(left.data(), right.data(), frames);
    render.left.insert(render.left.end(), left.begin(), left.begin() + frames);
    render.right.insert(render.right.end(), right.begin(), right.begin() + frames);
}

// Plays the case's session on a fresh instance, block by block, and keeps what it renders.
RenderRecord renderSession(const GoldenCase& golden)
{
    RenderRecord render;
    render.name = golden.name;
    render.doublePrecision = golden.precision != PrecisionMode::Single;
    const Session session = sessionFor(golden);
    TestHost host;
    if (!host.loaded())
        return render;
    const auto blockSize = static_cast<std::size_t>(golden.blockSize);
    std::vector<float> singleLeft(blockSize), singleRight(blockSize);
    std::vector<double> doubleLeft(blockSize), doubleRight(blockSize);
    render.left.reserve(static_cast<std::size_t>(session.frames));
    render.right.reserve(static_cast<std::size_t>(session.frames));
    std::size_t next = 0;
    std::int64_t blockIndex = 0;
    for (std::int64_t start = 0; start < session.frames; start += golden.blockSize, ++blockIndex) {
        const auto frames =
            static_cast<std::int32_t>(std::min<std::int64_t>(golden.blockSize, session.frames - start));
        std::vector<MidiMessage> messages;
        for (; next < session.events.size() && session.events[next].frame < start + frames; ++next) {
            const SessionEvent& event = session.events[next];
            switch (event.kind) {
            case SessionEvent::Kind::Midi:
                messages.push_back(MidiMessage{static_cast<std::int32_t>(event.frame - start), event.status,
                                               event.data1, event.data2});
                break;
            case SessionEvent::Kind::Parameter:
                host.setParameter(event.index, event.value);
                break;
            case SessionEvent::Kind::Program:
                host.setProgram(event.index);
                break;
            case SessionEvent::Kind::SampleRate:
                host.setSampleRate(event.value);
                break;
            }
        }
        if (!messages.empty())
            host.sendEvents(messages);
        if (rendersSingleBlock(golden, blockIndex))
            renderBlock(host, singleLeft, singleRight, frames, render);
        else
            renderBlock(host, doubleLeft, doubleRight, frames, render);
    }
    return render;
}

// On a thread of its own, whose random sequence starts afresh, so every run draws the same values.
RenderRecord renderOnNewThread(const GoldenCase& golden)
{
    RenderRecord result;
    std::thread worker([&] { result = renderSession(golden); });
    worker.join();
    return result;
}

// Where a native build keeps the reference renders of the cases that passed; none in other builds.
std::string referencePath(const GoldenCase& golden)
{
#ifdef KORVAL_GOLDEN_REFERENCE_DIR
    return std::string(KORVAL_GOLDEN_REFERENCE_DIR) + "/" + golden.name + ".bin";
#else
    (void)golden;
    return {};
#endif
}

// The reference render of the case if one is kept and holds the committed samples.
bool readReference(const GoldenCase& golden, std::uint64_t committedHash, RenderRecord& reference)
{
    const std::string path = referencePath(golden);
    std::vector<RenderRecord> records;
    std::string error;
    if (path.empty() || !std::filesystem::exists(path) || !readRenderFile(path, records, error) ||
        records.size() != 1 || goldenHash(golden, records[0]) != committedHash)
        return false;
    reference = std::move(records[0]);
    return true;
}

// Keeps a render that holds the committed samples as the case's reference, unless one is kept already.
void keepReference(const GoldenCase& golden, std::uint64_t committedHash, const RenderRecord& render)
{
    const std::string path = referencePath(golden);
    RenderRecord kept;
    if (path.empty() || readReference(golden, committedHash, kept))
        return;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // Written aside and renamed, so a test reading it meanwhile sees the whole file or none. A
    // reference only helps to place a later failure; a build folder that cannot take one loses nothing
    // else.
    const std::string partial = path + ".partial";
    if (writeRenderFile(partial, {render}))
        std::filesystem::rename(partial, path, ignored);
}

const GoldenEnvelope* committedEnvelope(const std::string& name)
{
    for (const GoldenEnvelope& entry : kGoldenRenderEnvelopes)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// Where a render that missed the committed hash moved, from the best evidence at hand.
std::string whereItMoved(const GoldenCase& golden, std::uint64_t committedHash, const RenderRecord& render)
{
    RenderRecord reference;
    if (readReference(golden, committedHash, reference))
        return describe(compareSamples(reference, render)) + " (against the reference render " +
               referencePath(golden) + ")";
    const GoldenEnvelope* envelope = committedEnvelope(golden.name);
    if (envelope == nullptr)
        return "no committed envelope to place the difference";
    return describe(compareEnvelopes(envelope->windows, envelopeOf(render))) +
           " (against the committed envelope; a native build where the case passed places it to the frame)";
}

const GoldenRenderHash* committedHash(const std::string& name)
{
    for (const GoldenRenderHash& entry : kGoldenRenderHashes)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

std::string hexHash(std::uint64_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << std::setw(16) << std::setfill('0') << value << "ull";
    return text.str();
}

void PrintTo(const GoldenCase& golden, std::ostream* out)
{
    *out << golden.name;
}

class GoldenRender : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRender, RendersTheCommittedSamples)
{
    const GoldenCase& golden = GetParam();
    const GoldenRenderHash* committed = committedHash(golden.name);
    ASSERT_NE(committed, nullptr) << "no committed hash for " << golden.name;
    const RenderRecord render = renderOnNewThread(golden);
    const std::uint64_t rendered = goldenHash(golden, render);
    if (rendered != committed->hash) {
        ADD_FAILURE() << golden.name << " renders " << hexHash(rendered) << " instead of "
                      << hexHash(committed->hash) << ": " << whereItMoved(golden, committed->hash, render);
        return;
    }
    keepReference(golden, committed->hash, render);
    // The envelope must belong to the committed samples, or it would place a later failure wrongly.
    const GoldenEnvelope* envelope = committedEnvelope(golden.name);
    ASSERT_NE(envelope, nullptr) << "no committed envelope for " << golden.name;
    const std::vector<GoldenWindow> windows = envelopeOf(render);
    EXPECT_TRUE(
        std::equal(windows.begin(), windows.end(), envelope->windows.begin(), envelope->windows.end()))
        << "the committed envelope of " << golden.name << " does not belong to its committed hash";
}

INSTANTIATE_TEST_SUITE_P(EveryKit, GoldenRender, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// A golden render changed by one unit in the last place at one frame and by 0.5 at a later one is
// placed at those frames against its own samples, and to the first one's window by the committed
// envelope; the failure message names the place.
TEST(GoldenRenderDiagnosis, PlacesAChangedGoldenRenderAtItsFrame)
{
    const std::vector<GoldenCase> cases = goldenCases();
    const auto golden = std::find_if(cases.begin(), cases.end(),
                                     [](const GoldenCase& c) { return c.name == "House_tails_Double_47"; });
    ASSERT_NE(golden, cases.end());
    const GoldenRenderHash* committed = committedHash(golden->name);
    const GoldenEnvelope* envelope = committedEnvelope(golden->name);
    ASSERT_NE(committed, nullptr);
    ASSERT_NE(envelope, nullptr);
    const RenderRecord render = renderOnNewThread(*golden);
    ASSERT_EQ(goldenHash(*golden, render), committed->hash);
    constexpr std::int64_t kFirst = 40000;
    constexpr std::int64_t kLarge = 50001;
    RenderRecord changed = render;
    double& first = changed.left[static_cast<std::size_t>(kFirst)];
    first = std::nextafter(first, first < 0.0 ? -1.0 : 1.0);
    changed.right[static_cast<std::size_t>(kLarge)] += 0.5;
    EXPECT_NE(goldenHash(*golden, changed), committed->hash);

    const RenderDifference exact = compareSamples(render, changed);
    EXPECT_EQ(exact.firstFrame, kFirst);
    EXPECT_EQ(exact.largestFrame, kLarge);
    EXPECT_NEAR(exact.largest, 0.5, 1e-12);

    const RenderDifference windowed = compareEnvelopes(envelope->windows, envelopeOf(changed));
    EXPECT_LE(windowed.firstFrame, kFirst);
    EXPECT_GT(windowed.firstFrameEnd, kFirst);
    EXPECT_LE(windowed.largest, exact.largest);

    const std::string message = whereItMoved(*golden, committed->hash, changed);
    const bool placed = message.find("first differing frame 40000,") != std::string::npos ||
                        message.find("first difference within frames " + std::to_string(windowed.firstFrame) +
                                     "..") != std::string::npos;
    EXPECT_TRUE(placed) << message;
}

// The envelopes' header: one array of windows per case, then the table of cases.
std::string envelopeHeader(const std::vector<std::pair<std::string, std::vector<GoldenWindow>>>& envelopes)
{
    std::ostringstream text;
    text << "// Low-resolution envelopes of the golden renders of GoldenRenderTest.cpp, one per case: per "
            "window\n"
            "// of kGoldenWindowFrames frames a hash of the samples and their peak. Made by that test with "
            "the\n"
            "// hashes (see its first lines); never edited by hand.\n"
            "// clang-format off\n"
            "#pragma once\n\n"
            "#include \"tests/host/GoldenRenderComparison.h\"\n\n"
            "namespace korval::testing {\n";
    for (std::size_t n = 0; n < envelopes.size(); ++n) {
        text << "\ninline constexpr GoldenWindow kGoldenEnvelope" << n << "[] = {";
        const std::vector<GoldenWindow>& windows = envelopes[n].second;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            char entry[64];
            std::snprintf(entry, sizeof entry, "{0x%08Xu, %af}", static_cast<unsigned>(windows[i].hash),
                          static_cast<double>(windows[i].peak));
            text << (i % 3 == 0 ? "\n    " : " ") << entry << ",";
        }
        text << "\n};\n";
    }
    text << "\ninline constexpr GoldenEnvelope kGoldenRenderEnvelopes[] = {\n";
    for (std::size_t n = 0; n < envelopes.size(); ++n)
        text << "    {\"" << envelopes[n].first << "\", kGoldenEnvelope" << n << "},\n";
    text << "};\n\n} // namespace korval::testing\n";
    return text.str();
}

// Writes a new GoldenRenderHashes.h when KORVAL_GOLDEN_RENDER_OUTPUT names a file, and the envelopes
// beside it as GoldenRenderEnvelopes.h; skipped otherwise.
TEST(GoldenRenderHashes, AreRemadeOnRequest)
{
    const char* path = std::getenv("KORVAL_GOLDEN_RENDER_OUTPUT");
    if (path == nullptr || *path == '\0')
        GTEST_SKIP() << "set KORVAL_GOLDEN_RENDER_OUTPUT to remake the golden hashes";
    std::ostringstream text;
    text << "// Hashes of the golden renders of GoldenRenderTest.cpp, one per case. Made by that test (see\n"
            "// its first lines); never edited by hand.\n"
            "#pragma once\n\n"
            "#include <cstdint>\n\n"
            "namespace korval::testing {\n\n"
            "struct GoldenRenderHash {\n"
            "    const char* name;\n"
            "    std::uint64_t hash;\n"
            "};\n\n"
            "inline constexpr GoldenRenderHash kGoldenRenderHashes[] = {\n";
    std::vector<std::pair<std::string, std::vector<GoldenWindow>>> envelopes;
    for (const GoldenCase& golden : goldenCases()) {
        const RenderRecord render = renderOnNewThread(golden);
        text << "    {\"" << golden.name << "\", " << hexHash(goldenHash(golden, render)) << "},\n";
        envelopes.emplace_back(golden.name, envelopeOf(render));
    }
    text << "};\n\n} // namespace korval::testing\n";
    std::ofstream file(path);
    file << text.str();
    ASSERT_TRUE(file.good()) << "could not write " << path;
    const std::filesystem::path envelopePath =
        std::filesystem::path(path).parent_path() / "GoldenRenderEnvelopes.h";
    std::ofstream envelopeFile(envelopePath);
    envelopeFile << envelopeHeader(envelopes);
    ASSERT_TRUE(envelopeFile.good()) << "could not write " << envelopePath;
}

} // namespace
} // namespace korval::testing
