/*
 * Checks the conversions from double samples to 16-bit values, full-scale 32-bit words and floats
 * against libsndfile in two ways. A table of edge cases holds the expected values and is run at
 * nine positions in the buffer. Then some 120000 probe samples are written by libsndfile to a WAV
 * in memory, read back and compared with the results of the conversions. Integer samples read back
 * from libsndfile sit in the top bits of a 32-bit word, so they are shifted down before they are
 * compared.
 */
#include "app/SampleConversion.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace korval {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double k16 = 32768.0;        // 2^15: one 16-bit step is 1 / k16
constexpr double k24 = 8388608.0;      // 2^23
constexpr double kWord = 2147483648.0; // 2^31

// Example: 65535.5 / kWord lies midway between two words and goes to the even one, 65536, whose
// top 16 bits are 1; 65534.5 / kWord goes to 65534 and gives 0. The second step rounds down, so
// minus half a 16-bit step becomes -1, not 0.
struct ConversionCase {
    const char* what;
    double x;
    std::int16_t int16;
    std::int32_t int24;
    // Full scale itself is clipped to 32767 but does not count as beyond, nor does NaN.
    bool beyond; // |x| > 1
};

// What libsndfile stores for these with clipping on; the 16-bit and 24-bit values come from a word
// rounded at 2^-31 and then rounded down.
const ConversionCase kCases[] = {
    {"zero", 0.0, 0, 0, false},
    {"negative zero", -0.0, 0, 0, false},
    {"full scale", 1.0, 32767, 8388607, false},
    {"negative full scale", -1.0, -32768, -8388608, false},
    {"just below full scale", std::nextafter(1.0, 0.0), 32767, 8388607, false},
    {"just above full scale", std::nextafter(1.0, 2.0), 32767, 8388607, true},
    {"just above negative full scale", std::nextafter(-1.0, 0.0), -32768, -8388608, false},
    {"just below negative full scale", std::nextafter(-1.0, -2.0), -32768, -8388608, true},
    {"a step below full scale", 32767.0 / k16, 32767, 8388352, false},
    {"half a 16-bit step", 0.5 / k16, 0, 128, false},
    {"minus half a 16-bit step", -0.5 / k16, -1, -128, false},
    {"one and a half 16-bit steps", 1.5 / k16, 1, 384, false},
    {"minus one and a half 16-bit steps", -1.5 / k16, -2, -384, false},
    {"just below one 16-bit step", std::nextafter(1.0 / k16, 0.0), 1, 256, false},
    {"word tie up to one 16-bit step", 65535.5 / kWord, 1, 256, false},
    {"word tie down below one 16-bit step", 65534.5 / kWord, 0, 255, false},
    {"half a 24-bit step", 0.5 / k24, 0, 0, false},
    {"minus half a 24-bit step", -0.5 / k24, -1, -1, false},
    {"word tie up to one 24-bit step", 255.5 / kWord, 0, 1, false},
    {"word tie down below one 24-bit step", 254.5 / kWord, 0, 0, false},
    {"largest word", 2147483646.5 / kWord, 32767, 8388607, false},
    {"smallest subnormal", 4.9e-324, 0, 0, false},
    {"negative smallest subnormal", -4.9e-324, 0, 0, false},
    {"huge", 1e300, 32767, 8388607, true},
    {"negative huge", -1e300, -32768, -8388608, true},
    {"infinity", kInf, 32767, 8388607, true},
    {"negative infinity", -kInf, -32768, -8388608, true},
    {"NaN", kNaN, -32768, -8388608, false},
    {"negative NaN", -kNaN, -32768, -8388608, false},
};

// Each case at every offset 0..8 after a few ordinary values, so every case passes through both the
// lanes and the one-at-a-time path of each conversion.
std::vector<double> placedCases(const ConversionCase& c, std::size_t offset)
{
    // The case ends up at index offset, always with -0.25 right behind it.
    std::vector<double> samples(offset, 0.25);
    samples.push_back(c.x);
    samples.insert(samples.end(), 8, -0.25);
    return samples;
}

// Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself, which == on floats does not.
std::uint32_t bitsOf(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

TEST(SampleConversion, GivesLibsndfilesValuesForEdgeCases)
{
    for (const ConversionCase& c : kCases) {
        for (std::size_t offset = 0; offset <= 8; ++offset) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << offset);
            const std::vector<double> samples = placedCases(c, offset);
            std::vector<std::int16_t> int16(samples.size());
            std::vector<std::int32_t> words(samples.size());
            std::vector<float> floats(samples.size());
            EXPECT_EQ(toInt16Samples(samples.data(), int16.data(), samples.size()), c.beyond);
            EXPECT_EQ(toFullScaleWords(samples.data(), words.data(), samples.size()), c.beyond);
            // Floats can hold values above 1, so nothing is reported here, not even for infinity.
            EXPECT_FALSE(toFloatSamples(samples.data(), floats.data(), samples.size()));
            EXPECT_EQ(int16[offset], c.int16);
            // The lowest 8 bits of the word have no place in a 24-bit sample.
            EXPECT_EQ(words[offset] >> 8, c.int24);
            EXPECT_EQ(bitsOf(floats[offset]), bitsOf(static_cast<float>(c.x)));
            // -0.25 * 32768 = -8192: a clipped or NaN neighbour must not spill into the next
            // sample.
            EXPECT_EQ(int16[offset + 1], -8192);
            EXPECT_EQ(floats[offset + 1], -0.25f);
        }
    }
}

// A file in memory for libsndfile's virtual interface.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    // One position serves reads and writes, so it has to be set back to 0 between writing and
    // reading.
    sf_count_t position = 0;
};

// The lambdas capture nothing, so they convert to the plain function pointers that libsndfile
// expects; the MemoryFile comes in through the user data pointer.
SF_VIRTUAL_IO memoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* data) {
        return static_cast<sf_count_t>(static_cast<MemoryFile*>(data)->bytes.size());
    };
    io.seek = [](sf_count_t offset, int whence, void* data) {
        auto* file = static_cast<MemoryFile*>(data);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? file->position
                                                     : static_cast<sf_count_t>(file->bytes.size());
        file->position = base + offset;
        return file->position;
    };
    io.read = [](void* out, sf_count_t count, void* data) {
        auto* file = static_cast<MemoryFile*>(data);
        const sf_count_t available = static_cast<sf_count_t>(file->bytes.size()) - file->position;
        // Behind the end, available is negative; the clamp turns that into a read of 0 bytes.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, available));
        std::memcpy(out, file->bytes.data() + file->position, static_cast<std::size_t>(n));
        file->position += n;
        return n;
    };
    io.write = [](const void* in, sf_count_t count, void* data) {
        auto* file = static_cast<MemoryFile*>(data);
        const auto end = static_cast<std::size_t>(file->position + count);
        // Grows only: libsndfile goes back to the start to complete the header, and that must not
        // cut off the samples behind it.
        if (file->bytes.size() < end)
            file->bytes.resize(end);
        std::memcpy(file->bytes.data() + file->position, in, static_cast<std::size_t>(count));
        file->position += count;
        return count;
    };
    io.tell = [](void* data) { return static_cast<MemoryFile*>(data)->position; };
    return io;
}

// Writes samples as doubles through libsndfile into a mono WAV of the subtype, as the renderer once
// wrote all its files, and reads back what it stored: 32-bit words for integers (the sample in the
// top bits), floats as they are.
template <typename Value> std::vector<Value> libsndfileStores(const std::vector<double>& samples, int subtype)
{
    MemoryFile memory;
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | subtype;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    // EXPECT rather than ASSERT, as ASSERT can be used only in functions that return void. The
    // empty result then fails the caller's size check.
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr)
        return {};
    // Without clipping, integer values beyond full scale would wrap round. Floats are stored as
    // they are.
    if (subtype != SF_FORMAT_FLOAT)
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    EXPECT_EQ(sf_write_double(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    // Closing completes the header, so it has to come before the file is opened for reading.
    sf_close(file);

    memory.position = 0;
    // libsndfile wants the format cleared before it opens a file for reading.
    info = {};
    file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<Value> stored(samples.size());
    if (file == nullptr)
        return stored;
    // The branch not taken is dropped at compile time; its pointer type would not compile for this
    // Value.
    if constexpr (std::is_same_v<Value, float>)
        sf_read_float(file, stored.data(), static_cast<sf_count_t>(stored.size()));
    else
        sf_read_int(file, stored.data(), static_cast<sf_count_t>(stored.size()));
    sf_close(file);
    return stored;
}

// The edge cases, then values on and next to every kind of rounding boundary and plain noise beyond
// full scale.
std::vector<double> probeSamples()
{
    std::vector<double> samples;
    for (const ConversionCase& c : kCases)
        samples.push_back(c.x);
    // A fixed seed, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> word(-2147483648LL, 2147483647LL);
    std::uniform_real_distribution<double> loud(-1.25, 1.25);
    for (int i = 0; i < 20000; ++i) {
        // Exactly midway between two words: the half needs one bit more than a 32-bit word, and
        // dividing by a power of two loses nothing. The neighbours on either side must then go
        // different ways.
        const double boundary = (static_cast<double>(word(random)) + 0.5) / kWord;
        samples.push_back(boundary);
        samples.push_back(std::nextafter(boundary, 2.0));
        samples.push_back(std::nextafter(boundary, -2.0));
        samples.push_back(static_cast<double>(word(random) >> 8) / k24 + 0.5 / k24);
        samples.push_back(static_cast<double>(word(random) >> 16) / k16 + 0.5 / k16);
        // About one in five of these lies beyond full scale.
        samples.push_back(loud(random));
    }
    return samples;
}

TEST(SampleConversion, AgreesWithLibsndfilesOwnWriterEverywhere)
{
    const std::vector<double> samples = probeSamples();
    const std::size_t n = samples.size();

    const std::vector<std::int32_t> stored16 = libsndfileStores<std::int32_t>(samples, SF_FORMAT_PCM_16);
    std::vector<std::int16_t> int16(n);
    toInt16Samples(samples.data(), int16.data(), n);
    // Guards the loop below, as libsndfileStores returns an empty vector when it can't open the
    // file for writing.
    ASSERT_EQ(stored16.size(), n);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(int16[i], stored16[i] >> 16) << "16-bit, x = " << samples[i];

    const std::vector<std::int32_t> stored24 = libsndfileStores<std::int32_t>(samples, SF_FORMAT_PCM_24);
    std::vector<std::int32_t> words(n);
    toFullScaleWords(samples.data(), words.data(), n);
    ASSERT_EQ(stored24.size(), n);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(words[i] >> 8, stored24[i] >> 8) << "24-bit, x = " << samples[i];

    const std::vector<float> storedFloat = libsndfileStores<float>(samples, SF_FORMAT_FLOAT);
    std::vector<float> floats(n);
    toFloatSamples(samples.data(), floats.data(), n);
    ASSERT_EQ(storedFloat.size(), n);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(bitsOf(floats[i]), bitsOf(storedFloat[i])) << "float, x = " << samples[i];
}

} // namespace
} // namespace korval
