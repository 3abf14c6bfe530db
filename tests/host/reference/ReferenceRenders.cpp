// The reference scenarios, their renders through the loaded module, the render file and the comparison.
#include "tests/host/reference/ReferenceRenders.h"

#include "tests/host/TestHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace korval::testing {

namespace {

// Parameter indices run 0..47; the sweeps set every one of them, then override the last.
constexpr std::int32_t kParameters = 48;
constexpr std::int32_t kBlock = 512;
// Indexed by kit number and used as the start of every case name, so the order must match the
// program numbers given to setProgram.
constexpr const char* kKitNames[3] = {"house", "elektro", "classic"};

// A small generator of our own for the scenarios' values, so the cases do not depend on the
// plug-in's random source or on any library's.
class CaseValues {
public:
    explicit CaseValues(std::uint32_t seed) : state(seed) {}
    std::uint32_t next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined, so no seed can overflow,
        // and a seed of 0 works too. The low bits of such a generator repeat with short periods,
        // so the lowest eight are dropped and the result has 24 bits. From seed 1 the state
        // becomes 1015568748 and next() returns 3967065.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    std::int32_t below(std::int32_t limit)
    {
        // The limit must be above 0, since it is the divisor. Results run from 0 to limit - 1: a
        // next() of 3967065 with a limit of 512 gives 89.
        return static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(limit));
    }
    // A parameter value in 0..1 on a grid of 1/1000, so the value is the same float everywhere.
    float unit() { return static_cast<float>(below(1001)) / 1000.0f; }

private:
    std::uint32_t state;
};

// Every note 35..51, spread over a block at velocities that vary from round to round.
void playEveryNote(Scenario& scenario, CaseValues& values)
{
    for (std::int32_t note = 35; note <= 51; ++note)
        scenario.noteOn(values.below(kBlock), note, 1 + values.below(127));
}

// Rounds of every note, one round per quarter second, then the tails ring out.
Scenario everyNote(std::int32_t kit, float sampleRate, std::uint32_t seed)
{
    CaseValues values(seed);
    Scenario scenario;
    scenario.block(kBlock).setProgram(kit);
    // The 44100 Hz cases send no rate change at all; only the other rates exercise setSampleRate.
    if (sampleRate != 44100.0f)
        scenario.setSampleRate(sampleRate);
    // The + 1 rounds up past a quarter second, because the integer division drops the remainder.
    // At 44100 Hz it is 11025 / 512 = 21, so 22 blocks or 11264 frames; at 22050 Hz it is 5512 /
    // 512 = 10, so 11 blocks.
    const auto blocksPerQuarter = static_cast<std::int32_t>(sampleRate / 4.0f) / kBlock + 1;
    for (std::int32_t round = 0; round < 3; ++round) {
        playEveryNote(scenario, values);
        scenario.blocks(blocksPerQuarter, kBlock);
    }
    scenario.blocks(blocksPerQuarter, kBlock);
    return scenario;
}

// All parameters set to values off their defaults, then hits, controllers inside blocks (levels,
// pans, tunes, decays and the master level), an all-sounds-off and more hits, over blocks of odd sizes.
Scenario parameterSweep(std::int32_t kit, std::uint32_t seed)
{
    CaseValues values(seed);
    Scenario scenario;
    scenario.block(kBlock).setProgram(kit);
    for (std::int32_t index = 0; index < kParameters; ++index)
        scenario.setParameter(index, values.unit());
    // Replaces the random value the loop gave index 47. The later changes in blocks 9, 19, 29 and
    // 39 may draw index 47 again, so 0.9 need not last.
    scenario.setParameter(47, 0.9f);
    playEveryNote(scenario, values);
    for (std::int32_t block = 0; block < 40; ++block) {
        // Sizes run from 97 to 796 frames, so they fall on both sides of the 512 used elsewhere.
        // Every event offset below is drawn under this same count, which keeps it inside its
        // block.
        const std::int32_t frames = 97 + values.below(700);
        scenario.block(frames);
        // Controller numbers run 40..86 and values 0..127, three changes in each of the 40 blocks.
        for (std::int32_t change = 0; change < 3; ++change)
            scenario.controller(values.below(frames), 40 + values.below(47), values.below(128));
        // Blocks 3, 11, 19, 27 and 35. Values stay in 64..127, so controller 7 never drops into
        // the lower half of its range.
        if (block % 8 == 3)
            scenario.controller(values.below(frames), 7, 64 + values.below(64));
        if (block % 5 == 0)
            for (std::int32_t hit = 0; hit < 4; ++hit)
                scenario.noteOn(values.below(frames), 35 + values.below(17), 1 + values.below(127));
        // Block 20 is also a multiple of 5, so it carries four hits of its own at independently
        // drawn offsets; controller 123 can come before, between or after them. Blocks 25, 30 and
        // 35 then play again.
        if (block == 20)
            scenario.controller(values.below(frames), 123, 0);
        if (block % 10 == 9) {
            scenario.setParameter(values.below(kParameters), values.unit());
            scenario.setParameter(values.below(kParameters), values.unit());
        }
    }
    return scenario;
}

// Every parameter at 0, then at 1, with loud and soft hits: the shortest and longest decays, the
// lowest and highest tunings, hard pans.
Scenario extremes(std::int32_t kit, std::uint32_t seed)
{
    CaseValues values(seed);
    Scenario scenario;
    // Both passes belong to one scenario, so the pass at 1 follows the pass at 0 in the same
    // session instead of starting from a new instance.
    for (const float value : {0.0f, 1.0f}) {
        scenario.block(kBlock).setProgram(kit);
        for (std::int32_t index = 0; index < kParameters; ++index)
            scenario.setParameter(index, value);
        // Index 47 gets the same 0.8 in both passes, so it is the one parameter not tested at its
        // ends here.
        scenario.setParameter(47, 0.8f);
        for (std::int32_t note = 35; note <= 51; ++note)
            scenario.noteOn(values.below(kBlock), note, note % 2 == 0 ? 127 : 1);
        // 60 blocks are 30720 frames for each pass to ring in before the parameters jump or the
        // case ends.
        scenario.blocks(60, kBlock);
    }
    return scenario;
}

// Renders one case with samples of type T, float or double. The name and precision are filled in
// before the module is checked, so a failed load still yields an identifiable record, with both
// channels empty.
template <typename T> RenderRecord renderCase(const ReferenceCase& reference)
{
    RenderRecord record;
    record.name = reference.name;
    record.doublePrecision = sizeof(T) == sizeof(double);
    TestHost host;
    if (!host.loaded())
        return record;
    const Rendering<T> output = host.runOnNewThread<T>(reference.scenario);
    // Float samples are widened to double here, which loses nothing; doublePrecision remembers
    // which width to write to the file.
    record.left.assign(output.left.begin(), output.left.end());
    record.right.assign(output.right.begin(), output.right.end());
    return record;
}

// True only when every byte was accepted. A size of 0 succeeds, so an empty name is no error.
bool writeBytes(std::FILE* file, const void* data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

// A partial read at the end of the file counts as failure, so callers need no separate end-of-file
// test.
bool readBytes(std::FILE* file, void* data, std::size_t size)
{
    return std::fread(data, 1, size, file) == size;
}

// Exactly eight bytes without a terminating zero, so it must be compared with memcmp and its
// sizeof, not as a string.
constexpr char kFileMagic[8] = {'K', 'V', 'R', 'L', 'R', 'N', 'D', '1'};

// Lets unique_ptr close the file on every early return. It is not called for a null pointer, so a
// failed fopen needs no special care. The result of fclose is lost here, which is why the writer
// closes its file itself.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

double sampleDifference(double a, double b)
{
    // Equal bits are settled first because subtracting an infinity from itself gives NaN, which
    // would otherwise read as a difference.
    if (std::memcmp(&a, &b, sizeof a) == 0)
        return 0.0;
    // Two NaNs with different bits are at distance 0. So are 0.0 and -0.0 through the subtraction
    // below; a caller that wants bit identity must compare the bits as well.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0.0 : std::numeric_limits<double>::infinity();
    const double d = std::fabs(a - b);
    return std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
}

// Builds seven cases per kit, 21 in all. Names must stay unique, because compareRenders pairs
// records by name and precision.
std::vector<ReferenceCase> referenceCases()
{
    std::vector<ReferenceCase> cases;
    for (std::int32_t kit = 0; kit < 3; ++kit) {
        const std::string prefix = kKitNames[kit];
        // Each case derives its own seed from this one, so no two share a sequence: for kit 0 they
        // are 1, 31, 57 and, at 48000 Hz, 101 + 48000 = 48101.
        const auto seed = static_cast<std::uint32_t>(kit + 1);
        cases.push_back({prefix + " every note", everyNote(kit, 44100.0f, seed)});
        cases.push_back({prefix + " parameters and controllers", parameterSweep(kit, seed * 31u)});
        cases.push_back({prefix + " extremes", extremes(kit, seed * 57u)});
        // Rate-dependent set-up: filter coefficients, playback steps, table steps, envelope scales.
        for (const float rate : {22050.0f, 32000.0f, 48000.0f, 96000.0f})
            cases.push_back({prefix + " every note at " + std::to_string(static_cast<int>(rate)) + " Hz",
                             everyNote(kit, rate, seed * 101u + static_cast<std::uint32_t>(rate))});
    }
    return cases;
}

std::vector<RenderRecord> renderReferenceCases()
{
    std::vector<RenderRecord> records;
    // Checked once up front, so a module without an entry point gives an empty list instead of 42
    // records without sound.
    if (PluginModule::get().vstPluginMain == nullptr)
        return records;
    for (const ReferenceCase& reference : referenceCases()) {
        records.push_back(renderCase<float>(reference));
        records.push_back(renderCase<double>(reference));
    }
    return records;
}

// Layout: the magic, a 32-bit record count, then per record the name length, name, sample width in
// bytes, frame count, all left samples and all right samples. readRenderFile must read the same
// fields in the same order. Once a write fails, ok stays false and the remaining writes are
// skipped.
bool writeRenderFile(const std::string& path, const std::vector<RenderRecord>& records)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    bool ok = writeBytes(file.get(), kFileMagic, sizeof kFileMagic);
    const auto count = static_cast<std::uint32_t>(records.size());
    ok = ok && writeBytes(file.get(), &count, sizeof count);
    for (const RenderRecord& record : records) {
        const auto nameLength = static_cast<std::uint32_t>(record.name.size());
        const std::uint8_t width = record.doublePrecision ? 8 : 4;
        // One frame count serves both channels, so left and right must have equal length or the
        // reader loses its place.
        const auto frames = static_cast<std::uint32_t>(record.left.size());
        ok = ok && writeBytes(file.get(), &nameLength, sizeof nameLength) &&
             writeBytes(file.get(), record.name.data(), record.name.size()) &&
             writeBytes(file.get(), &width, sizeof width) && writeBytes(file.get(), &frames, sizeof frames);
        for (const std::vector<double>* channel : {&record.left, &record.right}) {
            for (const double sample : *channel) {
                if (record.doublePrecision) {
                    ok = ok && writeBytes(file.get(), &sample, sizeof sample);
                } else {
                    // The sample began as a float, so narrowing it back gives the value the
                    // plug-in produced without rounding.
                    const auto narrow = static_cast<float>(sample);
                    ok = ok && writeBytes(file.get(), &narrow, sizeof narrow);
                }
            }
        }
    }
    // fclose stands first so that it runs even after a failed write, and its result counts because
    // buffered data may only reach the disk here. release() keeps the deleter from closing the
    // file a second time.
    return std::fclose(file.release()) == 0 && ok;
}

// Clears records first, then appends each record once it is complete. After a failure the records
// read before it are still there, so the return value decides whether they may be used.
bool readRenderFile(const std::string& path, std::vector<RenderRecord>& records, std::string& error)
{
    records.clear();
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    char magic[sizeof kFileMagic] = {};
    std::uint32_t count = 0;
    if (!readBytes(file.get(), magic, sizeof magic) || std::memcmp(magic, kFileMagic, sizeof magic) != 0 ||
        !readBytes(file.get(), &count, sizeof count)) {
        error = path + " is not a render file";
        return false;
    }
    for (std::uint32_t n = 0; n < count; ++n) {
        RenderRecord record;
        std::uint32_t nameLength = 0;
        std::uint8_t width = 0;
        std::uint32_t frames = 0;
        // The length is bounded before the resize, so a damaged file cannot ask for a huge name.
        // Writing a name above 1000 bytes would make the file unreadable here.
        if (!readBytes(file.get(), &nameLength, sizeof nameLength) || nameLength > 1000) {
            error = path + ": bad record " + std::to_string(n);
            return false;
        }
        record.name.resize(nameLength);
        // The short-circuit order follows the file layout, and each value is checked before use.
        // The cap of 2^26 = 67108864 frames, about 23 minutes at 48000 Hz, bounds the allocation
        // made before any sample is read.
        if (!readBytes(file.get(), record.name.data(), nameLength) ||
            !readBytes(file.get(), &width, sizeof width) || (width != 4 && width != 8) ||
            !readBytes(file.get(), &frames, sizeof frames) || frames > (1u << 26)) {
            error = path + ": bad record " + std::to_string(n);
            return false;
        }
        record.doublePrecision = width == 8;
        for (std::vector<double>* channel : {&record.left, &record.right}) {
            channel->resize(frames);
            for (double& sample : *channel) {
                bool read = false;
                if (record.doublePrecision) {
                    read = readBytes(file.get(), &sample, sizeof sample);
                } else {
                    float narrow = 0.0f;
                    read = readBytes(file.get(), &narrow, sizeof narrow);
                    sample = static_cast<double>(narrow);
                }
                if (!read) {
                    error = path + ": record " + record.name + " is cut short";
                    return false;
                }
            }
        }
        records.push_back(std::move(record));
    }
    return true;
}

// Pairs records by name and precision, so the order of either list does not matter. Records that
// are absent or differ in length go into problems and add no samples, but they still count in
// records and not in identicalRecords, so describe reports them among the differing renders.
RenderComparison compareRenders(const std::vector<RenderRecord>& expected,
                                const std::vector<RenderRecord>& actual)
{
    RenderComparison result;
    std::map<std::pair<std::string, bool>, const RenderRecord*> actualByKey;
    // The map holds pointers into actual, not copies. If a key occurs twice, the later record
    // replaces the earlier one.
    for (const RenderRecord& record : actual)
        actualByKey[{record.name, record.doublePrecision}] = &record;
    for (const RenderRecord& reference : expected) {
        PrecisionComparison& summary = reference.doublePrecision ? result.twin : result.single;
        const char* precision = reference.doublePrecision ? "double" : "single";
        ++summary.records;
        const auto found = actualByKey.find({reference.name, reference.doublePrecision});
        if (found == actualByKey.end()) {
            result.problems.push_back("missing: " + reference.name + " (" + precision + ")");
            summary.largestDifference = std::numeric_limits<double>::infinity();
            continue;
        }
        const RenderRecord& other = *found->second;
        // Erasing removes only the map entry; other refers to the record in actual and stays
        // valid. It happens before the length check so that a record of the wrong length is not
        // reported as unexpected too.
        actualByKey.erase(found);
        if (other.left.size() != reference.left.size() || other.right.size() != reference.right.size()) {
            result.problems.push_back(reference.name + " (" + precision +
                                      "): " + std::to_string(other.left.size()) + " frames instead of " +
                                      std::to_string(reference.left.size()));
            summary.largestDifference = std::numeric_limits<double>::infinity();
            continue;
        }
        bool identical = true;
        bool sounding = false;
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<double>& a = channel == 0 ? reference.left : reference.right;
            const std::vector<double>& b = channel == 0 ? other.left : other.right;
            for (std::size_t i = 0; i < a.size(); ++i) {
                ++summary.samples;
                // Judged on the expected side alone. It shows whether identical renders contain
                // any sound, since two silent ones also match bit for bit.
                sounding = sounding || a[i] != 0.0;
                const double d = sampleDifference(a[i], b[i]);
                // The bits decide, not the distance: 0.0 against -0.0 has d == 0 but still counts
                // as a differing sample.
                if (d == 0.0 && std::memcmp(&a[i], &b[i], sizeof(double)) == 0)
                    continue;
                identical = false;
                ++summary.differingSamples;
                // Ties keep the earliest place. The empty test lets a first difference of size 0,
                // such as a changed sign of zero, still be located.
                if (d > summary.largestDifference || summary.largestAt.empty()) {
                    summary.largestDifference = d;
                    summary.largestAt = reference.name + ", " + (channel == 0 ? "left" : "right") +
                                        " frame " + std::to_string(i);
                }
            }
        }
        if (identical)
            ++summary.identicalRecords;
        if (sounding)
            ++summary.soundingRecords;
    }
    // Whatever was not erased above has no expected counterpart. The map's order lists these by
    // name, single before double.
    for (const auto& [key, record] : actualByKey)
        result.problems.push_back("unexpected: " + key.first + (key.second ? " (double)" : " (single)"));
    return result;
}

} // namespace korval::testing
