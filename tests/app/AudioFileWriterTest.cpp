/*
 * Checks the audio file writer against real files on disk: what lies in the folder after each of
 * open, write, finish and commit, and which bytes the finished file holds. Each of these tests
 * works in a temporary folder of its own, emptied before and removed after. Results are read back
 * with libsndfile, or compared byte for byte with a reference that libsndfile writes from the same
 * doubles. A separate table checks how a path and an optional request choose container and sample
 * format, without touching the disk.
 */
#include "app/AudioFileWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <unistd.h>
#include <vector>

namespace korval {
namespace {

namespace fs = std::filesystem;

class AudioFileWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs running side by side out of each
        // other's folders.
        folder = fs::temp_directory_path() / ("korval-writer-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // A leftover from an earlier run with the same process id would spoil the checks on
        // entries().
        fs::remove_all(folder);
        // The name of a parameterized test contains a slash, as in "Name/0", so the folder can be
        // two levels deep; create_directory would fail there.
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Directory iteration has no defined order, so callers compare the list only where at most one
    // entry is expected.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Returns the samples interleaved, frames times channels of them: three stereo frames give six
    // values. A file that cannot be opened is recorded as a failure.
    static std::vector<double> readBack(const fs::path& path, SF_INFO& info)
    {
        // libsndfile expects the format field to be zero when it opens a file for reading.
        info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<double> samples(static_cast<std::size_t>(info.frames * info.channels));
        if (file != nullptr) {
            sf_readf_double(file, samples.data(), info.frames);
            sf_close(file);
        }
        return samples;
    }

    fs::path folder;
};

TEST_F(AudioFileWriterTest, WritesThroughATemporaryFileThatCommitPutsInPlace)
{
    const fs::path target = folder / "mix.wav";
    // Three stereo frames. 0.123456789 has no exact float, and -1.5 lies beyond full scale but
    // must survive in a float file.
    const std::vector<double> samples = {0.0, -0.0, 0.5, -0.25, 0.123456789, -1.5};
    AudioFormat format;
    std::string error;
    ASSERT_TRUE(audioFormatForPath(target.string(), std::nullopt, format, error));
    AudioFileWriter writer;
    ASSERT_TRUE(writer.open(target.string(), format, 48000)) << writer.error();
    ASSERT_TRUE(writer.write(samples.data(), 3));
    ASSERT_TRUE(writer.finish()) << writer.error();
    // finish() completes the data under the temporary name; the target path must not appear before
    // commit().
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(entries().size(), 1u);
    // rfind from position 0 matches a prefix only, so what follows "partial-" is left open.
    EXPECT_EQ(entries()[0].rfind(".mix.wav.partial-", 0), 0u);

    ASSERT_TRUE(writer.commit()) << writer.error();
    // The temporary name has to be gone as well, not just the target present.
    EXPECT_EQ(entries(), std::vector<std::string>{"mix.wav"});
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_read, fs::perms::owner_read);
    SF_INFO info;
    const std::vector<double> back = readBack(target, info);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(back.size(), samples.size());
    // The file holds 32-bit floats, so the expected value takes the same rounding. 0.0 and -0.0
    // compare equal here; the sign of zero shows only in the byte comparison of WriterBytes.
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(back[i], static_cast<double>(static_cast<float>(samples[i])));
}

TEST_F(AudioFileWriterTest, AWriterThatIsNotCommittedLeavesNothing)
{
    AudioFormat format;
    std::string error;
    ASSERT_TRUE(audioFormatForPath("x.flac", std::nullopt, format, error));
    {
        // The inner scope destroys the writer without finish() or commit(), so its destructor has
        // to remove the temporary file.
        AudioFileWriter writer;
        ASSERT_TRUE(writer.open((folder / "x.flac").string(), format, 44100));
        const double frame[2] = {0.1, 0.2};
        ASSERT_TRUE(writer.write(frame, 1));
    }
    EXPECT_TRUE(entries().empty());
    AudioFileWriter missing;
    // open() must not create missing parent folders; it fails and names the reason.
    EXPECT_FALSE(missing.open((folder / "no" / "such" / "x.wav").string(), format, 44100));
    EXPECT_NE(missing.error().find("cannot create a file in"), std::string::npos);
}

TEST_F(AudioFileWriterTest, IntegerSamplesClipAtFullScale)
{
    const fs::path target = folder / "loud.wav";
    AudioFormat format;
    std::string error;
    ASSERT_TRUE(audioFormatForPath(target.string(), SampleFormat::Int16, format, error));
    AudioFileWriter writer;
    ASSERT_TRUE(writer.open(target.string(), format, 44100));
    // 1.5 and -3.0 are out of range, one on each side; the second frame is in range and must come
    // back unscaled.
    const double frame[4] = {1.5, -3.0, 0.5, -0.5};
    ASSERT_TRUE(writer.write(frame, 2));
    EXPECT_TRUE(writer.clipped());
    ASSERT_TRUE(writer.finish());
    ASSERT_TRUE(writer.commit());
    SF_INFO info;
    const std::vector<double> back = readBack(target, info);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The largest 16-bit sample is 32767 / 32768, about 0.00003 below 1.0, hence the tolerance.
    EXPECT_NEAR(back[0], 1.0, 1e-4);
    EXPECT_NEAR(back[1], -1.0, 1e-4);
    EXPECT_NEAR(back[2], 0.5, 1e-4);
}

// One row of the path table. With container 0 the call must fail, and the row's sample is not
// looked at.
struct FormatCase {
    const char* path;
    std::optional<SampleFormat> requested;
    int container; // 0: rejected
    SampleFormat sample;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase; without it a failure prints the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.path;
}

class AudioFormatForPath : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFormatForPath, FollowsTheExtensionAndTheRequest)
{
    AudioFormat format;
    std::string error;
    const bool ok = audioFormatForPath(GetParam().path, GetParam().requested, format, error);
    if (GetParam().container == 0) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        return;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(format.container, GetParam().container);
    EXPECT_EQ(format.sample, GetParam().sample);
}

// Without a request FLAC gets 24-bit integers and the other containers get floats; a float request
// for FLAC is refused. "dir.x/A.WAV" has a dot in its folder and an upper-case extension, and a
// bare "wav" has no extension at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioFormatForPath,
    testing::Values(FormatCase{"a.wav", std::nullopt, SF_FORMAT_WAV, SampleFormat::Float32},
                    FormatCase{"dir.x/A.WAV", SampleFormat::Int24, SF_FORMAT_WAV, SampleFormat::Int24},
                    FormatCase{"a.flac", std::nullopt, SF_FORMAT_FLAC, SampleFormat::Int24},
                    FormatCase{"a.flac", SampleFormat::Int16, SF_FORMAT_FLAC, SampleFormat::Int16},
                    FormatCase{"a.flac", SampleFormat::Float32, 0, SampleFormat::Float32},
                    FormatCase{"a.aiff", std::nullopt, SF_FORMAT_AIFF, SampleFormat::Float32},
                    FormatCase{"a.aif", SampleFormat::Int16, SF_FORMAT_AIFF, SampleFormat::Int16},
                    FormatCase{"a.w64", std::nullopt, SF_FORMAT_W64, SampleFormat::Float32},
                    FormatCase{"a.mp3", std::nullopt, 0, SampleFormat::Float32},
                    FormatCase{"wav", std::nullopt, 0, SampleFormat::Float32}));

struct ContainerCase {
    const char* name; // file name: its extension picks the container
    SampleFormat sample;
};

void PrintTo(const ContainerCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class WriterBytes : public AudioFileWriterTest, public testing::WithParamInterface<ContainerCase> {
protected:
    // A file that cannot be read gives an empty vector, not a failure; the caller guards against
    // that with a minimum size.
    static std::vector<char> bytesOf(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The file libsndfile makes when it is handed the doubles itself, 512 frames at a time, with the
    // writer's settings: clipping on for integers, everything else at its default.
    static void writeWithLibsndfile(const fs::path& path, const AudioFormat& format,
                                    const std::vector<double>& samples)
    {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(descriptor, 0);
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = format.container | (format.sample == SampleFormat::Int16   ? SF_FORMAT_PCM_16
                                          : format.sample == SampleFormat::Int24 ? SF_FORMAT_PCM_24
                                                                                 : SF_FORMAT_FLOAT);
        // SF_TRUE hands the descriptor over, so sf_close closes it too.
        SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // Clipping is off by default in libsndfile, and out-of-range doubles could then wrap round
        // in integer formats.
        if (format.sample != SampleFormat::Float32)
            sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        const sf_count_t frames = static_cast<sf_count_t>(samples.size() / 2);
        // Two doubles make a frame, hence 2 * done. The last block is the remainder: 150001 frames
        // are 292 blocks of 512 and one of 497.
        for (sf_count_t done = 0; done < frames; done += 512)
            sf_writef_double(file, samples.data() + 2 * done, std::min<sf_count_t>(512, frames - done));
        sf_write_sync(file);
        sf_close(file);
    }

    // Through the writer, in pieces of uneven sizes, so that blocks fill and empty at odd places.
    static bool writeWithWriter(const fs::path& path, const AudioFormat& format,
                                const std::vector<double>& samples)
    {
        AudioFileWriter writer;
        if (!writer.open(path.string(), format, 44100))
            return false;
        const std::int64_t frames = static_cast<std::int64_t>(samples.size() / 2);
        // The 0 is an empty write, which must succeed. One round is 37616 frames, so 150001 frames
        // take three rounds and part of a fourth, in which 33000 is cut to the 32540 frames left.
        const std::int64_t pieces[] = {1, 0, 7, 512, 4093, 33000, 3};
        std::int64_t done = 0;
        for (std::size_t i = 0; done < frames; ++i) {
            const std::int64_t n = std::min(pieces[i % std::size(pieces)], frames - done);
            if (!writer.write(samples.data() + 2 * done, n))
                return false;
            done += n;
        }
        // commit() runs only when finish() has succeeded.
        return writer.finish() && writer.commit();
    }
};

// Float WAV and AIFF files carry the time they were written, to the second, so both are written
// within one second of the clock.
TEST_P(WriterBytes, AreTheBytesLibsndfileWritesForTheDoubles)
{
    std::vector<double> samples;
    // Values where conversions tend to differ: both zeros, full scale and just past it, half a
    // step of 16 and of 24 bits, and magnitudes far out of range.
    const double edges[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            1.0000001,
                            -1.0000001,
                            0.5 / 32768.0,
                            -0.5 / 32768.0,
                            -0.5 / 8388608.0,
                            1e300,
                            -std::numeric_limits<double>::infinity()};
    samples.insert(samples.end(), std::begin(edges), std::end(edges));
    // Fills up to 300002 doubles. The amplitude of 1.3 drives long stretches past full scale, and
    // the small cosine stays below one 24-bit step, about 1.2e-7, so it bears on rounding.
    for (int i = 0; samples.size() < 2 * 150001; ++i)
        samples.push_back(1.3 * std::sin(0.001 * i) + 1e-7 * std::cos(0.37 * i));

    AudioFormat format;
    std::string error;
    ASSERT_TRUE(audioFormatForPath(GetParam().name, GetParam().sample, format, error)) << error;
    const fs::path ours = folder / GetParam().name;
    const fs::path theirs = folder / ("reference-" + std::string(GetParam().name));
    // A pair counts once an attempt starts and ends in the same clock second. A repeat also
    // commits over the file already there; after five attempts the last pair is compared as it is.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        ASSERT_TRUE(writeWithWriter(ours, format, samples));
        writeWithLibsndfile(theirs, format, samples);
        if (std::time(nullptr) == before)
            break;
    }
    const std::vector<char> expected = bytesOf(theirs);
    // Keeps two empty or unreadable files from passing as equal.
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_TRUE(bytesOf(ours) == expected);
}

// There is no float row for FLAC because audioFormatForPath rejects that pair.
INSTANTIATE_TEST_SUITE_P(Containers, WriterBytes,
                         testing::Values(ContainerCase{"s16.wav", SampleFormat::Int16},
                                         ContainerCase{"s24.wav", SampleFormat::Int24},
                                         ContainerCase{"f32.wav", SampleFormat::Float32},
                                         ContainerCase{"s16.aiff", SampleFormat::Int16},
                                         ContainerCase{"s24.aiff", SampleFormat::Int24},
                                         ContainerCase{"f32.aiff", SampleFormat::Float32},
                                         ContainerCase{"s16.w64", SampleFormat::Int16},
                                         ContainerCase{"s24.w64", SampleFormat::Int24},
                                         ContainerCase{"f32.w64", SampleFormat::Float32},
                                         ContainerCase{"s16.flac", SampleFormat::Int16},
                                         ContainerCase{"s24.flac", SampleFormat::Int24}));

} // namespace
} // namespace korval
