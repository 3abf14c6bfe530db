// libsndfile output with a temporary file renamed into place on success.
#include "app/AudioFileWriter.h"

#include "app/SampleConversion.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace korval {

namespace {

// Turns interleaved stereo doubles into an audio file that takes its target name only once it is
// complete. audioFormatForPath() settles container and sample type, open() starts a temporary
// file, write() converts samples into a block and sends each full block on, finish() sends the
// rest and closes, and commit() renames. The calls have to come in that order. FLAC bypasses the
// block and hands its doubles straight to libsndfile. discard() drops an uncommitted file and also
// runs in open(), move assignment and the destructor; an empty temporaryPath tells it there is
// nothing to remove.
std::string lowerExtension(const std::string& path)
{
    // The extension keeps its dot, and is empty for a name without one, which audioFormatForPath()
    // then rejects.
    std::string extension = std::filesystem::path(path).extension().string();
    // The unsigned char parameter matters: tolower() is undefined for the negative values a plain
    // char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

int subtypeOf(SampleFormat sample)
{
    switch (sample) {
    case SampleFormat::Int16:
        return SF_FORMAT_PCM_16;
    case SampleFormat::Int24:
        return SF_FORMAT_PCM_24;
    case SampleFormat::Float32:
        break;
    }
    return SF_FORMAT_FLOAT;
}

SNDFILE* handle(void* file)
{
    return static_cast<SNDFILE*>(file);
}

// Samples held before they go to the file: 32768 frames, a few hundred kilobytes at most.
constexpr std::size_t kBlockSamples = std::size_t{1} << 16;

// The output pointer's type picks the conversion, so the one generic lambda in write() serves
// every block type. write() takes a true result as "a sample was over full scale".
bool convert(const double* samples, std::int16_t* out, std::size_t count)
{
    return toInt16Samples(samples, out, count);
}
bool convert(const double* samples, std::int32_t* out, std::size_t count)
{
    return toFullScaleWords(samples, out, count);
}
bool convert(const double* samples, float* out, std::size_t count)
{
    return toFloatSamples(samples, out, count);
}

// libsndfile stores 16-bit and float samples as they are, and of a word the top 24 bits in a 24-bit
// file, so these write the bytes its double writer would have written for the same doubles.
sf_count_t put(SNDFILE* file, const std::int16_t* samples, sf_count_t count)
{
    return sf_write_short(file, samples, count);
}
sf_count_t put(SNDFILE* file, const std::int32_t* samples, sf_count_t count)
{
    return sf_write_int(file, samples, count);
}
sf_count_t put(SNDFILE* file, const float* samples, sf_count_t count)
{
    return sf_write_float(file, samples, count);
}

// False for the empty alternative alone. The visitors need it at compile time, since
// std::monostate has no data() to call.
template <typename Buffer> constexpr bool holdsSamples = !std::is_same_v<Buffer, std::monostate>;

} // namespace

const char* sampleFormatName(SampleFormat sample)
{
    switch (sample) {
    case SampleFormat::Int16:
        return "16-bit";
    case SampleFormat::Int24:
        return "24-bit";
    case SampleFormat::Float32:
        break;
    }
    return "32-bit float";
}

const char* containerName(int container)
{
    switch (container) {
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_AIFF:
        return "AIFF";
    case SF_FORMAT_W64:
        return "W64";
    default:
        return "WAV";
    }
}

// On false the format is not to be used: for a FLAC request with float samples the container has
// already been set.
bool audioFormatForPath(const std::string& path, std::optional<SampleFormat> requested, AudioFormat& format,
                        std::string& error)
{
    const std::string extension = lowerExtension(path);
    if (extension == ".wav")
        format.container = SF_FORMAT_WAV;
    else if (extension == ".flac")
        format.container = SF_FORMAT_FLAC;
    else if (extension == ".aiff" || extension == ".aif")
        format.container = SF_FORMAT_AIFF;
    else if (extension == ".w64")
        format.container = SF_FORMAT_W64;
    else {
        error = "unknown output type \"" + extension + "\" (use .wav, .flac, .aiff or .w64)";
        return false;
    }
    if (format.container == SF_FORMAT_FLAC) {
        // An empty request compares unequal to Float32, so it passes here and gets the 24-bit
        // default below.
        if (requested == SampleFormat::Float32) {
            error = "FLAC holds integer samples only: use --format s16 or s24";
            return false;
        }
        format.sample = requested.value_or(SampleFormat::Int24);
    } else {
        format.sample = requested.value_or(SampleFormat::Float32);
    }
    return true;
}

AudioFileWriter::AudioFileWriter(AudioFileWriter&& other) noexcept
{
    *this = std::move(other);
}

AudioFileWriter& AudioFileWriter::operator=(AudioFileWriter&& other) noexcept
{
    // Without this test a self-move would have discard() delete the writer's own file.
    if (this != &other) {
        discard();
        file = std::exchange(other.file, nullptr);
        targetPath = std::move(other.targetPath);
        // A moved-from string has unspecified content, so the path is exchanged for an empty one.
        // A leftover path would make the other writer's destructor unlink the file that now
        // belongs here.
        temporaryPath = std::exchange(other.temporaryPath, std::string());
        errorText = std::move(other.errorText);
        integerSamples = other.integerSamples;
        clipping = other.clipping;
        // The block and its count travel together, as held says how much of the block is filled.
        block = std::exchange(other.block, Block());
        held = std::exchange(other.held, 0);
    }
    return *this;
}

bool AudioFileWriter::open(const std::string& target, const AudioFormat& format, std::int32_t sampleRate)
{
    discard();
    targetPath = target;
    errorText.clear();
    clipping = false;
    integerSamples = format.sample != SampleFormat::Float32;

    const std::filesystem::path targetFile(target);
    // A bare file name has no parent path, hence ".". Staying in the target's folder keeps the
    // later rename within one file system. For example, out/take.wav gives the pattern
    // out/.take.wav.partial-XXXXXX.
    const std::filesystem::path folder = targetFile.has_parent_path() ? targetFile.parent_path() : ".";
    std::string pattern = (folder / ("." + targetFile.filename().string() + ".partial-XXXXXX")).string();
    // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
        errorText = "cannot create a file in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // From here on discard() has a file to remove, so the failure paths below call it.
    temporaryPath = name.data();
    // mkstemp makes the file private; give it the permissions any new file in that folder would get.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old one is put back at once. With a mask of
    // 022 the file gets 0666 & ~022 = 0644.
    umask(mask);
    fchmod(descriptor, static_cast<mode_t>(0666 & ~mask));

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = format.container | subtypeOf(format.sample);
    if (!sf_format_check(&info)) {
        ::close(descriptor);
        discard();
        errorText = "libsndfile cannot write this combination of file type and sample format";
        return false;
    }
    // SF_TRUE hands the descriptor over, so sf_close() closes it as well.
    SNDFILE* opened = sf_open_fd(descriptor, SFM_WRITE, &info, SF_TRUE);
    if (opened == nullptr) {
        errorText = std::string("cannot start the audio file: ") + sf_strerror(nullptr);
        ::close(descriptor);
        discard();
        return false;
    }
    file = opened;
    if (integerSamples)
        sf_command(opened, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // FLAC keeps libsndfile's own conversion, which rounds to the sample's own bits rather than through
    // the 32-bit word and hands a NaN to the encoder as a value no sample can hold.
    if (format.container != SF_FORMAT_FLAC) {
        // The alternative chosen here steers write() and writeHeld(). For FLAC the block stays
        // empty, as discard() left it at the top of open().
        switch (format.sample) {
        case SampleFormat::Int16:
            block = std::vector<std::int16_t>(kBlockSamples);
            break;
        case SampleFormat::Int24:
            block = std::vector<std::int32_t>(kBlockSamples);
            break;
        case SampleFormat::Float32:
            block = std::vector<float>(kBlockSamples);
            break;
        }
    }
    return true;
}

bool AudioFileWriter::write(const double* interleaved, std::int64_t frames)
{
    if (file == nullptr) {
        errorText = "the audio file is not open";
        return false;
    }
    // A negative count goes to libsndfile too, which refuses it with its own message.
    if (std::holds_alternative<std::monostate>(block) || frames < 0)
        return writeDoubles(interleaved, frames);
    const double* next = interleaved;
    // Two samples per frame. Negative counts have already returned, so the cast cannot turn one
    // into a huge number.
    std::size_t remaining = 2 * static_cast<std::size_t>(frames);
    while (remaining > 0) {
        // With 65000 samples held and 1000 arriving, 536 fill the block to 65536, it is written,
        // and the other 464 start the next one. A full block is emptied at once, so there is room
        // on every pass.
        const std::size_t taken = std::min(remaining, kBlockSamples - held);
        const bool over = std::visit(
            [&](auto& buffer) {
                if constexpr (holdsSamples<std::decay_t<decltype(buffer)>>)
                    return convert(next, buffer.data() + held, taken);
                else
                    return false;
            },
            block);
        // Float files can hold values beyond full scale, so an overshoot counts only for integer
        // formats. Once set, the flag stays until the next open().
        clipping = clipping || (integerSamples && over);
        held += taken;
        next += taken;
        remaining -= taken;
        if (held == kBlockSamples && !writeHeld())
            return false;
    }
    return true;
}

bool AudioFileWriter::writeHeld()
{
    // FLAC output leaves here when finish() calls, because nothing is ever held for it.
    if (held == 0)
        return true;
    const auto count = static_cast<sf_count_t>(held);
    // Reset before the write, so a block that fails is dropped and not sent again by finish().
    held = 0;
    const sf_count_t written = std::visit(
        [&](const auto& buffer) -> sf_count_t {
            if constexpr (holdsSamples<std::decay_t<decltype(buffer)>>)
                return put(handle(file), buffer.data(), count);
            else
                return 0;
        },
        block);
    if (written != count) {
        errorText = std::string("writing failed: ") + sf_strerror(handle(file));
        return false;
    }
    return true;
}

bool AudioFileWriter::writeDoubles(const double* interleaved, std::int64_t frames)
{
    if (integerSamples && !clipping) {
        // One sample beyond full scale is enough, so the scan stops there, and later calls skip
        // it. Exactly 1.0 does not count.
        for (std::int64_t i = 0; i < 2 * frames; ++i) {
            if (std::fabs(interleaved[i]) > 1.0) {
                clipping = true;
                break;
            }
        }
    }
    const sf_count_t count = sf_writef_double(handle(file), interleaved, static_cast<sf_count_t>(frames));
    if (count != static_cast<sf_count_t>(frames)) {
        errorText = std::string("writing failed: ") + sf_strerror(handle(file));
        return false;
    }
    return true;
}

bool AudioFileWriter::finish()
{
    if (file == nullptr) {
        errorText = "the audio file is not open";
        return false;
    }
    // The result is kept rather than returned at once, because the file has to be closed even when
    // the last block fails.
    const bool allWritten = writeHeld();
    sf_write_sync(handle(file));
    const int status = sf_close(handle(file));
    // commit() takes a null handle as finished, and discard() will not close it a second time.
    file = nullptr;
    // writeHeld() has already set the error text, which the close status must not replace.
    if (!allWritten)
        return false;
    if (status != 0) {
        errorText = std::string("closing the audio file failed: ") + sf_error_number(status);
        return false;
    }
    return true;
}

bool AudioFileWriter::commit()
{
    // An empty path means there was no open(), or the file was already committed or discarded.
    if (file != nullptr || temporaryPath.empty()) {
        errorText = "the audio file is not finished";
        return false;
    }
    // rename() replaces an existing target in one step. On failure temporaryPath is kept, so
    // discard() can still remove the file.
    if (std::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        errorText = "cannot put the audio file in place: " + std::string(std::strerror(errno));
        return false;
    }
    temporaryPath.clear();
    return true;
}

void AudioFileWriter::discard()
{
    // Unwritten samples are dropped, not flushed. The error text is left alone, so a message set
    // before this call survives it.
    block = Block();
    held = 0;
    if (file != nullptr) {
        sf_close(handle(file));
        file = nullptr;
    }
    if (!temporaryPath.empty()) {
        ::unlink(temporaryPath.c_str());
        temporaryPath.clear();
    }
}

} // namespace korval
