// korvaltronique-render: plays a MIDI drum part, or the built-in demo, through the instrument as a
// host would and writes the result to an audio file (and, if asked, one file per instrument group).
#include "app/AudioFileWriter.h"
#include "app/DemoPattern.h"
#include "app/MidiFile.h"
#include "app/OfflineRenderer.h"
#include "app/ParameterArgument.h"
#include "app/PluginHost.h"
#include "app/StemGroups.h"
#include "host/PluginEntry.h"
#include "host/ProductVersion.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace korval {
namespace {

constexpr const char* kProgramName = "korvaltronique-render";
// Exit status when the command line cannot be understood (1 is for a song that cannot be read,
// rendered or written).
constexpr int kUsageStatus = 2;
// The examples and exit status of the manual page, shown after the options.
constexpr const char* kHelpFooter = R"(Examples:
  korvaltronique-render song.mid -o song.wav --kit elektro
      Render song.mid in the Elektro kit into song.wav (32-bit float WAV).
  korvaltronique-render --demo --kit classic -o classic.flac --stems stems/
      Render the demo part in the Classic kit as 24-bit FLAC, and one file per instrument group
      into the folder stems/.
  korvaltronique-render song.mid --param "Bass Tune=0.7" --precision double --rate 48000
      Render with the bass drum tuned up, in double precision at 48 kHz.
  korvaltronique-render --info
      Show the instrument's identity, programs and the parameters of each kit.

Exit status:
  0  the audio files were written (or --help, --version or --info was answered)
  1  the song could not be read, rendered or written, a parameter setting was refused, or the
     render was interrupted
  2  the command line could not be understood (an unknown option, a value out of range, no song
     or both a song and --demo))";
// A render longer than this is refused: it would be a broken file far more often than a real song,
// and it would fill the disk before anyone noticed.
constexpr double kMaxSongSeconds = 2.0 * 3600.0;
// The position is the kit number used throughout: the program sent to the instance, the index into
// a stem group's file names and the middle of the demo's default file name. With --kit elektro
// main finds 1, so program 1 plays and the demo goes to demo-elektro.wav.
const char* const kKitNames[] = {"house", "elektro", "classic"};

// Shared between the signal handler, which sets it, and the renders, which get its address as
// their cancel flag. Nothing sets it back to false, so one signal holds for the whole run. The
// assertion below matters because only a lock-free atomic may be touched in a signal handler.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Does nothing but the store: printing, allocating or locking here could deadlock or corrupt state
// if the signal landed in the middle of the same operation. The cleanup happens in run, once the
// render has returned.
extern "C" void onInterrupt(int)
{
    interrupted.store(true);
}

// Bound to the command line by main and read by run. Kit, precision and format arrive as words,
// and main turns them into the numbers kept here after parsing.
struct Options {
    std::string input;
    std::string output;
    bool demo = false;
    // Index into kKitNames and also the program number.
    int kit = 0;
    int rate = 44100;
    int precision = 0; // 0 single, 1 double
    int block = 512;
    std::vector<std::string> parameters;
    double tail = -1.0; // negative: until silent
    std::string stems;
    int channel = 0; // 1..16, 0 for every channel
    int format = -1; // SampleFormat, -1 for the file type's default
    bool info = false;
    bool quiet = false;
};

// Prints one error line, led by the program name and, unless it is empty, by the subject (a file
// or folder). It returns 1, the failure status, so that run can report and leave in a single
// return statement.
int fail(const std::string& subject, const std::string& what)
{
    std::cerr << kProgramName << ": " << (subject.empty() ? "" : subject + ": ") << what << '\n';
    return 1;
}

// One line on stderr, redrawn at most ten times a second, only when stderr is a terminal.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : active(enabled) {}

    // Names the next render. Resetting lastDraw keeps the ten-a-second limit from holding back the
    // new label because the previous render has just drawn. Label and lastDraw are also used by
    // update, so both methods take the lock.
    void start(std::string text)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        label = std::move(text);
        lastDraw = {};
    }

    // Draws a bar up to the expected length and a running tail time beyond it. With 22050 of 88200
    // frames done the fraction is 0.25, which gives 7 marks of 30 (7.5 cut down) and 25%. With
    // 110250 done at 44100 Hz the line reads "tail +0.5 s".
    void update(std::int64_t done, std::int64_t expected, std::int32_t rate)
    {
        if (!active)
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDraw < std::chrono::milliseconds(100))
            return;
        lastDraw = now;
        constexpr int kWidth = 30;
        // The label can be a file name of any length; snprintf cuts the line to this buffer and
        // still ends it with a null.
        char line[256];
        // An expected length of 0 takes the other branch, which also keeps it out of the division.
        if (done <= expected && expected > 0) {
            const double fraction = static_cast<double>(done) / static_cast<double>(expected);
            const int filled = static_cast<int>(fraction * kWidth);
            std::string bar(static_cast<std::size_t>(filled), '#');
            bar.resize(kWidth, '.');
            std::snprintf(line, sizeof line, "\r%s [%s] %3d%%", label.c_str(), bar.c_str(),
                          static_cast<int>(fraction * 100.0));
        } else {
            std::snprintf(line, sizeof line, "\r%s [%s] tail +%.1f s", label.c_str(),
                          std::string(kWidth, '#').c_str(), static_cast<double>(done - expected) / rate);
        }
        std::fputs(line, stderr);
        // Erases from the cursor to the end of the line, so that a shorter line leaves no remains
        // of a longer one, as when the bar gives way to the tail display.
        std::fputs("\033[K", stderr);
        std::fflush(stderr);
    }

    // Blanks the line and leaves the cursor at its start, so that an error or the summary printed
    // next does not run into the bar. When inactive it writes nothing, which keeps escape codes
    // out of a redirected stderr.
    void clear()
    {
        if (!active)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    bool active = false;
    std::mutex mutex;
    std::string label;
    std::chrono::steady_clock::time_point lastDraw{};
};

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Reads the code as four characters, highest byte first: 0x41424344 gives "ABCD". A byte outside
// printable ASCII shows as '?', so the result is four characters long whatever the code and cannot
// upset the terminal.
std::string fourCharacters(vst::VstInt32 code)
{
    // Unsigned, so that the shifts below bring in zeros even when the top bit is set.
    const auto value = static_cast<std::uint32_t>(code);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((value >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// What a host learns from the instance: identity, properties, programs and each kit's parameter table.
int printInfo()
{
    // An instance for this listing alone; its destructor closes it on return.
    PluginHost host;
    if (!host.open(&VSTPluginMain))
        return fail("", host.error());
    const vst::AEffect& effect = host.record();
    std::printf("%s\n", host.text(vst::effGetEffectName).c_str());
    std::printf("  product %s, vendor %s, vendor version %ld\n",
                quoted(host.text(vst::effGetProductString)).c_str(),
                quoted(host.text(vst::effGetVendorString)).c_str(),
                static_cast<long>(host.dispatch(vst::effGetVendorVersion)));
    std::printf("  unique ID '%s', version %d, interface version %ld, category %ld\n",
                fourCharacters(effect.uniqueID).c_str(), effect.version,
                static_cast<long>(host.dispatch(vst::effGetVstVersion)),
                static_cast<long>(host.dispatch(vst::effGetPlugCategory)));
    std::string flags;
    // Only flags in this table are named. Any other set bit still shows in the hexadecimal value
    // printed in front of the names.
    const std::pair<vst::VstInt32, const char*> flagNames[] = {
        {vst::effFlagsHasEditor, "editor"},
        {vst::effFlagsCanReplacing, "replacing"},
        {vst::effFlagsProgramChunks, "chunks"},
        {vst::effFlagsIsSynth, "instrument"},
        {vst::effFlagsNoSoundInStop, "no sound in stop"},
        {vst::effFlagsCanDoubleReplacing, "double replacing"}};
    for (const auto& [flag, name] : flagNames) {
        if ((effect.flags & flag) != 0)
            flags += std::string(flags.empty() ? "" : ", ") + name;
    }
    std::printf("  flags 0x%04X (%s)\n", static_cast<unsigned>(effect.flags), flags.c_str());
    std::printf("  %d inputs, %d outputs, %d programs, %d parameters, initial delay %d\n", effect.numInputs,
                effect.numOutputs, effect.numPrograms, effect.numParams, effect.initialDelay);
    for (vst::VstInt32 program = 0; program < effect.numPrograms; ++program) {
        // The program has to be selected before its name and table are read, because both are
        // asked of the instance in its current state. The names and labels printed here, or the
        // index in the first column, are what --param takes.
        host.setProgram(program);
        std::printf("\nProgram %d %s\n", program, quoted(host.programName()).c_str());
        std::printf("  %5s  %-8s  %-8s  %s\n", "Index", "Name", "Label", "Value");
        const std::vector<HostParameter> table = hostParameters(host);
        for (std::size_t i = 0; i < table.size(); ++i) {
            std::printf("  %5zu  %-8s  %-8s  %s\n", i, table[i].name.empty() ? "-" : table[i].name.c_str(),
                        table[i].label.c_str(), table[i].display.c_str());
        }
    }
    return 0;
}

// A MIDI file's result lands beside it, with the extension replaced: songs/a.mid gives
// songs/a.wav. The demo has no input path, so its file goes into the current folder.
std::string defaultOutput(const Options& options)
{
    if (options.demo)
        return std::string("demo-") + kKitNames[options.kit] + ".wav";
    return std::filesystem::path(options.input).replace_extension(".wav").string();
}

// Turns a linear peak, where 1.0 is full scale, into decibels: 1.0 gives +0.0 and 0.5 gives -6.0.
// Zero is answered first because its logarithm is minus infinity.
std::string describePeak(double peak)
{
    if (peak <= 0.0)
        return "silent";
    char text[64];
    std::snprintf(text, sizeof text, "peak %+.1f dBFS", 20.0 * std::log10(peak));
    return text;
}

// Hours and whole minutes, with the remaining seconds dropped: 9000 s is 2 hours with 1800 s left
// over, so "2 h 30 min". The cap on the hours keeps the text well within its buffer.
std::string describeDuration(double seconds)
{
    const double hours = std::floor(seconds / 3600.0);
    if (hours > 99999.0)
        return "more than 99999 hours";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f h %02d min", hours,
                  static_cast<int>((seconds - hours * 3600.0) / 60.0));
    return text;
}

// A stems folder the run made itself goes again when the run fails (it is empty by then).
struct StemFolder {
    std::string path;
    // True only when this run made the folder. A folder that was already there is left alone
    // whatever happens.
    bool created = false;
    bool keep = false;
    // Not copyable, since each copy's destructor would try to remove the same folder.
    StemFolder() = default;
    StemFolder(const StemFolder&) = delete;
    StemFolder& operator=(const StemFolder&) = delete;
    ~StemFolder()
    {
        if (created && !keep) {
            std::error_code ignored;
            // This call deletes a directory only when it is empty, so a folder that has gained
            // files stays. The error_code form is used because an exception must not leave a
            // destructor.
            std::filesystem::remove(path, ignored);
        }
    }
};

// Carries out one command line and returns the exit status. The song, the precision and the
// parameter settings are all checked before the first output file is opened, so a refused job
// leaves nothing behind. After that the mix is rendered, then the stems that depend on its length,
// and only then are the files put in place.
int run(const Options& options)
{
    if (options.info)
        return printInfo();
    // True when both a file and --demo are given, or neither: the two sides are equal in just
    // those cases.
    if (options.demo == !options.input.empty()) {
        // The returned 1 is dropped on purpose, as this is a usage error and has a status of its
        // own.
        fail("", options.demo ? "give either a MIDI file or --demo, not both"
                              : "give a MIDI file to render, or --demo (see --help)");
        return kUsageStatus;
    }

    // The song.
    Song song;
    const std::string songName = options.demo ? "demo" : options.input;
    if (options.demo) {
        song = demoSong();
    } else {
        MidiFile file;
        if (!file.load(options.input))
            return fail(options.input, file.error());
        song.messages = file.messages();
        song.lengthSeconds = file.lengthSeconds();
    }
    // The option counts channels from 1 to 16 and this call from 0 to 15, as MIDI status bytes do;
    // the default 0 becomes -1, which stands for every channel.
    const std::vector<TimedEvent> events = eventsAtRate(song.messages, options.rate, options.channel - 1);
    const std::int64_t songFrames = songFramesAtRate(song.lengthSeconds, events, options.rate);
    // Checked here, before any file is opened. Exactly two hours still passes, which is 317520000
    // frames at 44100 Hz, and the tail is not counted.
    if (static_cast<double>(songFrames) / options.rate > kMaxSongSeconds)
        return fail(songName, "lasts " + describeDuration(static_cast<double>(songFrames) / options.rate) +
                                  ", longer than the 2-hour limit");
    bool hasNotes = false;
    // Status 0x90 to 0x9F is a note-on for channels 1 to 16, but by MIDI convention velocity 0
    // makes it a note-off, so that does not count as a note.
    for (const TimedEvent& event : events)
        hasNotes = hasNotes || ((event.status & 0xF0) == 0x90 && event.data2 > 0);
    // Only a warning: a part without notes is still rendered and written.
    if (!hasNotes && !options.quiet) {
        std::cerr << kProgramName << ": warning: " << songName << ": no notes to play"
                  << (options.channel > 0 ? " on channel " + std::to_string(options.channel) : std::string())
                  << '\n';
    }

    // The instance as a host sees it in the chosen kit: parameter names, precision.
    RenderJob job;
    job.settings.program = options.kit;
    job.settings.sampleRate = options.rate;
    job.settings.blockSize = options.block;
    job.settings.precision = options.precision == 1 ? Precision::Double : Precision::Single;
    {
        // This instance only answers questions and is closed at the end of the block, before any
        // rendering begins. The settings it helps to build travel in the job.
        PluginHost probe;
        if (!probe.open(&VSTPluginMain))
            return fail("", probe.error());
        // Asked before the render, because the double-precision call may be used only on an
        // instance that sets this flag.
        if (job.settings.precision == Precision::Double && !probe.canDoubleReplacing())
            return fail("", "the instrument does not render in double precision");
        // Must come before the table is read: a name given to --param is looked up in the chosen
        // kit's table.
        probe.setProgram(options.kit);
        const std::vector<HostParameter> table = hostParameters(probe);
        // Settings are kept in command-line order, and the first one that cannot be parsed ends
        // the run.
        for (const std::string& argument : options.parameters) {
            ParameterSetting setting;
            std::string error;
            if (!parseParameterArgument(argument, table, setting, error))
                return fail("", error);
            job.settings.parameters.push_back(setting);
        }
    }
    job.events = events;
    job.songFrames = songFrames;
    // Zero is a real request, for no frames after the song, so only a negative value leaves the
    // job's default ending in force. A tail of 2.5 s at 44100 Hz gives 110250 frames.
    if (options.tail >= 0.0) {
        job.end = RenderEnd::FixedTail;
        job.frames = static_cast<std::int64_t>(std::llround(options.tail * options.rate));
    }

    // The files: written beside their targets and renamed only when every render has succeeded.
    const std::string target = options.output.empty() ? defaultOutput(options) : options.output;
    AudioFormat format;
    std::string error;
    std::optional<SampleFormat> requested;
    // Left empty when no --format was given, so that the file type picks its own default sample
    // type.
    if (options.format >= 0)
        requested = static_cast<SampleFormat>(options.format);
    if (!audioFormatForPath(target, requested, format, error))
        return fail(target, error);
    // Declared before the writers, so it runs after they have removed their temporary files.
    StemFolder stemFolder;
    AudioFileWriter mix;
    if (!mix.open(target, format, options.rate))
        return fail(target, mix.error());
    const auto groups = stemGroups();
    // Stays empty without --stems; the stem loops further down then do nothing. Otherwise stems[i]
    // belongs to groups[i], and the index is used for both.
    std::vector<AudioFileWriter> stems;
    if (!options.stems.empty()) {
        std::error_code folderError;
        // Gives false without an error when the folder already exists, which is how the guard
        // learns not to remove it later.
        stemFolder.created = std::filesystem::create_directories(options.stems, folderError);
        stemFolder.path = options.stems;
        if (folderError)
            return fail(options.stems, "cannot create the folder: " + folderError.message());
        // Stems take the mix's extension and format, so a FLAC mix gets FLAC stems.
        const std::string extension = std::filesystem::path(target).extension().string();
        for (const StemGroup& group : groups) {
            const std::string path =
                (std::filesystem::path(options.stems) / (group.fileNames[options.kit] + extension)).string();
            AudioFileWriter writer;
            if (!writer.open(path, format, options.rate))
                return fail(path, writer.error());
            // The writer is moved, not copied, so the open file passes into the vector.
            stems.push_back(std::move(writer));
        }
    }

    // From here on these signals no longer end the process at once. They set the flag that the
    // render watches, so that run leaves by its normal failure path and the destructors of the
    // writers and the stem folder get to clean up.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt);
    ProgressBar progress(!options.quiet && isatty(STDERR_FILENO) == 1);
    const auto started = std::chrono::steady_clock::now();
    // Renders one job into one open writer and finishes the file, without putting it in place:
    // that is left to commit, after all renders. On failure it has already printed the reason, so
    // the caller only returns 1. The callbacks hold references to locals, which is sound because
    // they are used only during the render call.
    auto renderInto = [&](AudioFileWriter& writer, const RenderJob& thisJob, const std::string& label,
                          RenderResult& result) {
        progress.start(label);
        RenderCallbacks callbacks;
        callbacks.write = [&writer](const double* interleaved, std::int64_t frames) {
            return writer.write(interleaved, frames);
        };
        callbacks.progress = [&](std::int64_t done, std::int64_t expected) {
            progress.update(done, expected, options.rate);
        };
        callbacks.cancel = &interrupted;
        result = renderOnFreshThread(&VSTPluginMain, thisJob, callbacks);
        progress.clear();
        if (!result.ok) {
            // When the writer has an error of its own, that is the cause (a full disk, say), and
            // it tells more than the render's report that it stopped.
            fail(writer.target(), writer.error().empty() ? result.error : writer.error());
            return false;
        }
        // Ending the file can fail too, so the render counts as successful only after this.
        if (!writer.finish()) {
            fail(writer.target(), writer.error());
            return false;
        }
        return true;
    };

    RenderResult mixResult;
    // The mix goes first because its length may be known only once the output has fallen silent,
    // and the stems need that length.
    if (!renderInto(mix, job, std::filesystem::path(target).filename().string(), mixResult))
        return 1;
    std::int64_t renderedFrames = mixResult.frames;
    for (std::size_t i = 0; i < stems.size(); ++i) {
        RenderJob stemJob = job;
        // Each stem is held to the mix's length, whatever ending the mix had. Left to end at its
        // own silence, a short sound would give a shorter file, and the stems would no longer line
        // up with the mix frame for frame.
        stemJob.end = RenderEnd::ExactLength;
        stemJob.frames = mixResult.frames;
        // Starts from the user's own settings, so a stem sounds as its group does in the mix, and
        // adds what singles out group i.
        stemJob.settings.parameters = stemParameters(job.settings.parameters, i);
        RenderResult stemResult;
        const std::string label = "stem " + std::to_string(i + 1) + "/" + std::to_string(stems.size()) + " " +
                                  groups[i].fileNames[options.kit];
        if (!renderInto(stems[i], stemJob, label, stemResult))
            return 1;
        // Summed over mix and stems for the speed figure in the summary.
        renderedFrames += stemResult.frames;
    }
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Set before the first commit: from here on finished files may be in the folder, so it stays
    // even if a later step fails.
    stemFolder.keep = true;
    if (!mix.commit())
        return fail(target, mix.error());
    // Stems follow the mix in group order. The first failure ends the run with status 1, and files
    // already committed stay in place.
    for (AudioFileWriter& stem : stems) {
        if (!stem.commit())
            return fail(stem.target(), stem.error());
    }

    if (!options.quiet) {
        const double audioSeconds = static_cast<double>(mixResult.frames) / options.rate;
        // Speed counts all the audio rendered, not just the mix: a 10 s mix with four stems is 50
        // s of audio, and done in 0.5 s that is 100x. The test avoids dividing by a zero time.
        const double factor =
            wallSeconds > 0.0 ? static_cast<double>(renderedFrames) / options.rate / wallSeconds : 0.0;
        // The summary goes to stdout, while errors, warnings and progress go to stderr. The joined
        // stems text is a temporary that lives until the end of this statement, so its pointer is
        // valid for the call.
        std::printf("%s: %lld frames, %.3f s at %d Hz, %s %s, %s%s, %.0fx real time%s\n", target.c_str(),
                    static_cast<long long>(mixResult.frames), audioSeconds, options.rate,
                    sampleFormatName(format.sample), containerName(format.container),
                    describePeak(mixResult.peak).c_str(), mix.clipped() ? " (clipped)" : "", factor,
                    stems.empty()
                        ? ""
                        : (", " + std::to_string(stems.size()) + " stems in " + options.stems).c_str());
    }
    return 0;
}

} // namespace
} // namespace korval

// Describes the command line to CLI11, which writes into the bound variables during parse, then
// turns the word options into numbers and hands over to run. The bound variables must therefore
// outlive the parse call.
int main(int argc, char** argv)
{
    korval::Options options;
    CLI::App app{
        "Plays a MIDI drum part, or the built-in demo, through Korvaltronique and writes the result to an "
        "audio file.",
        korval::kProgramName};
    app.set_version_flag("--version", std::string(korval::kProgramName) + " " + korval::kVersionText);
    app.footer(korval::kHelpFooter);
    app.add_option("input", options.input, "Standard MIDI File (format 0 or 1) to render")
        ->type_name("MIDIFILE");
    app.add_option("-o,--output", options.output,
                   "Audio file to write; the type follows the extension (.wav, .flac, .aiff, .w64). "
                   "Default: the MIDI file's name with .wav, or demo-KIT.wav")
        ->type_name("FILE");
    app.add_flag("--demo", options.demo, "Render the built-in demo part instead of a MIDI file");
    std::string kit = "house";
    // The transform replaces what was typed with the spelling in the list, so "Elektro" arrives as
    // "elektro" and the exact comparison after parsing finds it. Precision and format work the
    // same way.
    app.add_option("--kit", kit, "Kit (program): house, elektro or classic")
        ->transform(CLI::IsMember({"house", "elektro", "classic"}, CLI::ignore_case))
        ->type_name("KIT")
        ->capture_default_str();
    app.add_option("--rate", options.rate, "Sample rate in Hz, 8000 to 192000")
        ->check(CLI::Range(8000, 192000))
        ->type_name("HZ")
        ->capture_default_str();
    std::string precision = "single";
    app.add_option("--precision", precision, "Render precision: single or double")
        ->transform(CLI::IsMember({"single", "double"}, CLI::ignore_case))
        ->type_name("PRECISION")
        ->capture_default_str();
    app.add_option("--block", options.block, "Frames per render call, 1 to 65536")
        ->check(CLI::Range(1, 65536))
        ->type_name("FRAMES")
        ->capture_default_str();
    // One value per --param, so that a MIDI file name following it is not swallowed as a second
    // setting; repeated options are collected in order.
    app.add_option("--param", options.parameters,
                   "Set a parameter before rendering, by index or by name and label as --info shows them: "
                   "--param 2=0.7 or --param \"Bass Tune=0.7\" (repeatable; values 0 to 1)")
        ->type_name("SETTING")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The accepted range starts at 0, so the default of -1 cannot be typed and reliably means that
    // no tail was given. The 0 of --channel works alike.
    app.add_option("--tail", options.tail,
                   "Seconds to render after the song ends. Default: until the output falls silent (below "
                   "-200 dBFS), at most 10 s")
        ->check(CLI::Range(0.0, 3600.0))
        ->type_name("SECONDS");
    app.add_option(
           "--stems", options.stems,
           "Also write one file per instrument group into DIR (the mix rendered again with every other "
           "group's Level at 0, so the stems add up to the mix)")
        ->type_name("DIR");
    app.add_option("--channel", options.channel, "Play only the events of this MIDI channel (1 to 16)")
        ->check(CLI::Range(1, 16))
        ->type_name("CHANNEL");
    std::string format;
    app.add_option("--format", format,
                   "Sample type: f32, s16 or s24. Default: f32 (s24 for FLAC, which holds integers only)")
        ->transform(CLI::IsMember({"f32", "s16", "s24"}, CLI::ignore_case))
        ->type_name("TYPE");
    app.add_flag("--info", options.info,
                 "Show what a host sees: identity, programs and each kit's parameters");
    app.add_flag("-q,--quiet", options.quiet, "No progress bar, warnings or summary; errors only");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end here too, with status 0.
        const int status = app.exit(error);
        // CLI11 has different non-zero codes for different mistakes; they are folded into the one
        // status the help text promises.
        return status == 0 ? 0 : korval::kUsageStatus;
    }
    // The count has to match kKitNames, and the names there have to match the list given to --kit;
    // a name found in only one of them would leave the kit at 0.
    for (int i = 0; i < 3; ++i) {
        if (kit == korval::kKitNames[i])
            options.kit = i;
    }
    options.precision = precision == "double" ? 1 : 0;
    // Without --format no branch applies and the option keeps its -1, which run takes as the file
    // type's default.
    if (format == "f32")
        options.format = static_cast<int>(korval::SampleFormat::Float32);
    else if (format == "s16")
        options.format = static_cast<int>(korval::SampleFormat::Int16);
    else if (format == "s24")
        options.format = static_cast<int>(korval::SampleFormat::Int24);
    return korval::run(options);
}
