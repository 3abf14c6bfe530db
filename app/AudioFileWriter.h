// Stereo audio files through libsndfile, written to a temporary file beside the target and put in
// its place only once everything has been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korval {

enum class SampleFormat { Float32, Int16, Int24 };

struct AudioFormat {
    int container = 0; // libsndfile major format (WAV, FLAC, AIFF, W64)
    SampleFormat sample = SampleFormat::Float32;
};

// The container follows the file name's extension (.wav, .flac, .aiff or .aif, .w64, any case). The
// sample type is the requested one, else 32-bit float, except for FLAC, which holds only integers and
// defaults to 24 bits. False with a one-line reason when the two do not go together.
bool audioFormatForPath(const std::string& path, std::optional<SampleFormat> requested, AudioFormat& format,
                        std::string& error);

const char* sampleFormatName(SampleFormat sample);
const char* containerName(int container);

class AudioFileWriter {
public:
    AudioFileWriter() = default;
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;
    AudioFileWriter(AudioFileWriter&& other) noexcept;
    AudioFileWriter& operator=(AudioFileWriter&& other) noexcept;
    // A writer that was not committed removes its temporary file.
    ~AudioFileWriter() { discard(); }

    // Creates the temporary file in the target's folder, with the permissions a new file there gets.
    bool open(const std::string& target, const AudioFormat& format, std::int32_t sampleRate);
    // Interleaved stereo; integer formats clip at full scale rather than wrap. WAV, AIFF and W64 samples
    // are converted here and reach the file in large blocks, so a failure to write may show only in a
    // later call or in finish().
    bool write(const double* interleaved, std::int64_t frames);
    // Writes what is held, closes the temporary file; true when everything reached the disk.
    bool finish();
    // Renames the finished temporary file to the target.
    bool commit();
    // Closes and removes the temporary file.
    void discard();

    const std::string& error() const { return errorText; }
    const std::string& target() const { return targetPath; }
    bool clipped() const { return clipping; }

private:
    // Converted samples waiting for the file: none (FLAC, whose doubles go to libsndfile as they
    // come), 16-bit, 24-bit in the top of 32-bit words, or float.
    using Block = std::variant<std::monostate, std::vector<std::int16_t>, std::vector<std::int32_t>,
                               std::vector<float>>;

    bool writeDoubles(const double* interleaved, std::int64_t frames);
    bool writeHeld();

    void* file = nullptr; // SNDFILE*
    std::string targetPath;
    std::string temporaryPath;
    std::string errorText;
    bool integerSamples = false;
    bool clipping = false;
    Block block;
    std::size_t held = 0; // samples waiting in block
};

} // namespace korval
