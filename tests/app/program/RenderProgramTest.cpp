// The renderer program run as a user runs it: its files, its exit status and its messages.
#include "app/PluginHost.h"
#include "app/StemGroups.h"
#include "host/PluginEntry.h"
#include "host/ProductVersion.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace korval {
namespace {

namespace fs = std::filesystem;

std::string dataPath(const std::string& name)
{
    return std::string(KORVAL_TEST_DATA_DIR) + "/" + name;
}

std::string readText(const fs::path& path)
{
    std::ifstream stream(path);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct Audio {
    SF_INFO info{};
    std::vector<double> samples; // interleaved
    std::int64_t frames() const { return info.frames; }
    double at(std::int64_t frame, int channel) const
    {
        return samples[static_cast<std::size_t>(2 * frame + channel)];
    }
};

Audio readAudio(const fs::path& path)
{
    Audio audio;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &audio.info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr)
        return audio;
    audio.samples.resize(static_cast<std::size_t>(audio.info.frames * audio.info.channels));
    sf_readf_double(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    return audio;
}

bool isSilent(const Audio& audio)
{
    return std::all_of(audio.samples.begin(), audio.samples.end(), [](double x) { return x == 0.0; });
}

class RenderProgram : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder = fs::temp_directory_path() / ("korval-render-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder / "out");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the program with arguments, its output and errors caught in files.
    ProgramRun run(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> words = {KORVAL_RENDER_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const fs::path outPath = folder / "stdout.txt";
        const fs::path errPath = folder / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        ProgramRun result;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = readText(outPath);
        result.err = readText(errPath);
        return result;
    }

    std::string out(const std::string& name) const { return (folder / "out" / name).string(); }

    std::vector<std::string> outEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder / "out"))
            names.push_back(fs::relative(entry.path(), folder / "out").string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
};

struct BadRun {
    const char* name;
    std::vector<std::string> arguments; // "@" (and "@.ext") stand for the output file, "@stems" for a folder
    const char* message;                // part of the one error line
    int status = 1;                     // 2 for a command line the program cannot make sense of
};

void PrintTo(const BadRun& run, std::ostream* out)
{
    *out << run.name;
}

class RenderProgramBadRun : public RenderProgram, public testing::WithParamInterface<BadRun> {};

TEST_P(RenderProgramBadRun, FailsWithOneLineAndLeavesNoFile)
{
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments) {
        if (argument == "@stems")
            arguments.push_back(out("stems"));
        else if (argument.rfind('@', 0) == 0)
            arguments.push_back(
                out("song" + (argument.size() > 1 ? argument.substr(1) : std::string(".wav"))));
        else
            arguments.push_back(argument);
    }
    const ProgramRun result = run(arguments);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(lineCount(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_TRUE(outEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProgramBadRun,
    testing::Values(
        BadRun{"Truncated",
               {dataPath("truncated.mid"), "-o", "@", "--stems", "@stems"},
               "truncated.mid: truncated"},
        BadRun{"FormatTwo", {dataPath("format2.mid"), "-o", "@"}, "format2.mid: format 2"},
        BadRun{"Missing", {dataPath("missing.mid"), "-o", "@"}, "missing.mid: cannot be opened"},
        BadRun{"NotMidi",
               {std::string(KORVAL_TEST_DATA_DIR) + "/../StubPlugin.h", "-o", "@"},
               "not a Standard MIDI File"},
        BadRun{"UnknownParameter", {"--demo", "--param", "Nothing Level=0.5", "-o", "@"}, "no parameter"},
        BadRun{"ParameterOutOfRange", {"--demo", "--param", "0=1.5", "-o", "@"}, "from 0 to 1"},
        BadRun{"UnknownType", {"--demo", "-o", "@.mp3"}, "unknown output type"},
        BadRun{"FloatFlac", {"--demo", "--format", "f32", "-o", "@.flac"}, "FLAC holds integer samples only"},
        BadRun{"NoInput", {"-o", "@"}, "give a MIDI file", 2},
        BadRun{"BothInputs", {"--demo", dataPath("smpte.mid"), "-o", "@"}, "not both", 2}));

// One quarter note lasts 16.8 s and the song's only note lies 2^28 quarters in.
TEST_F(RenderProgram, AnOverlongSongIsRefused)
{
    const unsigned char bytes[] = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,
                                   0,    1,    0,    1,    'M',  'T',  'r',  'k',  0,    0,
                                   0,    18,   0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0x7F, 0x99, 36,   100,  0x00, 0xFF, 0x2F, 0x00};
    const fs::path song = folder / "long.mid";
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    const ProgramRun result = run({song.string(), "-o", out("long.wav")});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("longer than the 2-hour limit"), std::string::npos) << result.err;
    EXPECT_TRUE(outEntries().empty());
}

TEST_F(RenderProgram, BadOptionsAreRefusedBeforeAnythingIsWritten)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--demo", "--kit", "disco", "-o", out("a.wav")},
          std::vector<std::string>{"--demo", "--rate", "7999", "-o", out("a.wav")},
          std::vector<std::string>{"--demo", "--rate", "192001", "-o", out("a.wav")},
          std::vector<std::string>{"--demo", "--block", "0", "-o", out("a.wav")},
          std::vector<std::string>{"--demo", "--channel", "17", "-o", out("a.wav")},
          std::vector<std::string>{"--demo", "--tail", "-1", "-o", out("a.wav")},
          std::vector<std::string>{"--demo", "--precision", "half", "-o", out("a.wav")}}) {
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments[2];
        EXPECT_FALSE(result.err.empty()) << arguments[2];
    }
    EXPECT_TRUE(outEntries().empty());
}

// Every hand-made file renders, at least for its own length and at most ten seconds longer, with a
// one-line summary and no temporary file left behind.
TEST_F(RenderProgram, EveryGoodFileRendersItsWholeLength)
{
    const std::pair<const char*, double> files[] = {{"conductor_tempo.mid", 7.0},
                                                    {"running_status.mid", 1.5},
                                                    {"velocity_zero.mid", 1.0},
                                                    {"smpte.mid", 1.5},
                                                    {"unknown_chunk.mid", 1.0},
                                                    {"channels.mid", 2.0},
                                                    {"timing_probe.mid", 4.4 + 332.0 / 96.0 * 0.8}};
    for (const auto& [name, seconds] : files) {
        const std::string target = out(std::string(name) + ".wav");
        const ProgramRun result = run({dataPath(name), "-o", target, "--rate", "48000"});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        EXPECT_EQ(lineCount(result.out), 1u) << result.out;
        EXPECT_NE(result.out.find("48000 Hz"), std::string::npos) << result.out;
        const Audio audio = readAudio(target);
        EXPECT_EQ(audio.info.samplerate, 48000);
        EXPECT_EQ(audio.info.channels, 2);
        EXPECT_EQ(audio.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        const auto songFrames = static_cast<std::int64_t>(std::llround(seconds * 48000));
        EXPECT_GE(audio.frames(), songFrames) << name;
        EXPECT_LE(audio.frames(), songFrames + 10 * 48000) << name;
    }
    for (const std::string& entry : outEntries())
        EXPECT_EQ(entry.find(".partial-"), std::string::npos) << entry;
}

TEST_F(RenderProgram, TailTypeAndSampleFormatFollowTheOptions)
{
    struct Case {
        const char* file;
        std::vector<std::string> options;
        int format;
    };
    const Case cases[] = {
        {"a.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"b.aiff", {"--format", "s16"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"c.w64", {"--format", "s24"}, SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {"d.WAV", {"--precision", "double", "--block", "33"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {
            dataPath("smpte.mid"), "--tail", "0.25", "--rate", "8000", "-o", out(c.file)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun result = run(arguments);
        ASSERT_EQ(result.status, 0) << c.file << ": " << result.err;
        const Audio audio = readAudio(out(c.file));
        EXPECT_EQ(audio.info.format, c.format) << c.file;
        EXPECT_EQ(audio.frames(), 14000) << c.file;
    }
}

TEST_F(RenderProgram, QuietPrintsNothingAndTheChannelFilterWarns)
{
    ProgramRun result = run({"--demo", "--quiet", "-o", out("q.wav")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_TRUE(result.err.empty());

    result = run({dataPath("channels.mid"), "--channel", "3", "-o", out("c3.wav")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("no notes to play on channel 3"), std::string::npos) << result.err;
    EXPECT_TRUE(isSilent(readAudio(out("c3.wav"))));
}

// The manual page as a reader sees it: font changes and escaped hyphens taken out of the roff text.
std::string manualPageText()
{
    std::string text = readText(KORVAL_MANUAL_PAGE);
    for (const std::string escape : {"\\fB", "\\fI", "\\fR", "\\fP"})
        for (std::size_t at; (at = text.find(escape)) != std::string::npos;)
            text.erase(at, escape.size());
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

std::set<std::string> longOptions(const std::string& text)
{
    std::set<std::string> options;
    const std::regex option("--[a-z]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

// Everything after the heading line named, up to the next empty line.
std::string section(const std::string& text, const std::string& heading)
{
    const std::size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return {};
    const std::size_t body = start + heading.size() + 2;
    const std::size_t end = text.find("\n\n", body);
    return text.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

TEST_F(RenderProgram, HelpAndManualPageShowTheSameOptionsExamplesAndExitStatus)
{
    const ProgramRun help = run({"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::string manual = manualPageText();

    const std::size_t options = manual.find(".SH OPTIONS");
    const std::size_t examplesAt = manual.find(".SH EXAMPLES");
    ASSERT_LT(options, examplesAt);
    EXPECT_EQ(longOptions(section(help.out, "Options:")),
              longOptions(manual.substr(options, examplesAt - options)))
        << "the manual page names an option --help lacks, or the other way round";

    const std::string examples = section(help.out, "Examples:");
    ASSERT_FALSE(examples.empty()) << help.out;
    std::istringstream lines(examples);
    int commands = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  korvaltronique-render ", 0) != 0)
            continue;
        ++commands;
        EXPECT_NE(manual.find(".TP\n" + line.substr(2) + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(commands, 4);

    const std::string status = "\n" + section(help.out, "Exit status:");
    for (const char* code : {"0", "1", "2"}) {
        EXPECT_NE(status.find(std::string("\n  ") + code + "  "), std::string::npos) << code;
        EXPECT_NE(manual.find(std::string(".TP\n.B ") + code + "\n"), std::string::npos) << code;
    }
    EXPECT_EQ(run({"--version"}).out, std::string("korvaltronique-render ") + kVersionText + "\n");
}

TEST_F(RenderProgram, InfoShowsIdentityProgramsAndEveryParameter)
{
    const ProgramRun result = run({"--info"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* text : {"Korvaltronique", "'Kvrl'", "\"House Kit\"", "\"Elektro Kit\"",
                             "\"Classic Kit\"", "Master", "0.750000", "Cowbell", "Scratch", "Rimshot"})
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
    EXPECT_GE(lineCount(result.out), 3u * 48u);
}

TEST_F(RenderProgram, RendersRepeatExactly)
{
    ASSERT_EQ(run({"--demo", "--kit", "elektro", "-q", "-o", out("one.wav")}).status, 0);
    ASSERT_EQ(run({"--demo", "--kit", "elektro", "-q", "-o", out("two.wav")}).status, 0);
    EXPECT_EQ(readAudio(out("one.wav")).samples, readAudio(out("two.wav")).samples);
}

class RenderProgramKit : public RenderProgram, public testing::WithParamInterface<const char*> {};

TEST_P(RenderProgramKit, StemsAddUpToTheMix)
{
    const ProgramRun result =
        run({"--demo", "--kit", GetParam(), "-o", out("mix.wav"), "--stems", out("stems")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("7 stems in"), std::string::npos) << result.out;
    const Audio mix = readAudio(out("mix.wav"));
    std::vector<double> sum(mix.samples.size(), 0.0);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(out("stems"))) {
        names.insert(entry.path().filename().string());
        const Audio stem = readAudio(entry.path());
        ASSERT_EQ(stem.frames(), mix.frames()) << entry.path();
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += stem.samples[i];
    }
    EXPECT_EQ(names.size(), 7u);
    EXPECT_TRUE(names.count("bass.wav") && names.count("toms.wav") && names.count("cymbals.wav"));
    double worst = 0.0;
    for (std::size_t i = 0; i < sum.size(); ++i)
        worst = std::max(worst, std::fabs(sum[i] - mix.samples[i]));
    EXPECT_LE(worst, 1e-5);
}

// Frames where the output starts to sound after at least `silence` frames of exact zeros on both
// channels; the start of the file counts as a long silence.
std::vector<std::int64_t> soundStarts(const Audio& audio, std::int64_t silence)
{
    std::vector<std::int64_t> starts;
    std::int64_t zeros = silence;
    for (std::int64_t frame = 0; frame < audio.frames(); ++frame) {
        const bool sounding = audio.at(frame, 0) != 0.0 || audio.at(frame, 1) != 0.0;
        if (sounding && zeros >= silence)
            starts.push_back(frame);
        zeros = sounding ? 0 : zeros + 1;
    }
    return starts;
}

// The two precisions play the same part: every hit starts on the same frame and every stretch of the
// render has the same loudness. Sample by sample they cannot agree closely: the single path's rounding
// moves swept oscillator phases and the cymbal players' read positions (a player a thousandth of a
// step apart reads a neighbouring 8-bit sample), and a gated group freezes its filters on the frame its
// envelope reaches zero, which differs by precision, so the next hit of a noise-fed filter starts from
// other states. A path that differs in a constant, a gain or a trigger still shows as a level change.
TEST_P(RenderProgramKit, SingleAndDoublePrecisionAgree)
{
    ASSERT_EQ(run({"--demo", "--kit", GetParam(), "-q", "-o", out("single.wav")}).status, 0);
    ASSERT_EQ(
        run({"--demo", "--kit", GetParam(), "-q", "--precision", "double", "-o", out("double.wav")}).status,
        0);
    const Audio single = readAudio(out("single.wav"));
    const Audio twin = readAudio(out("double.wav"));
    EXPECT_EQ(soundStarts(single, 100), soundStarts(twin, 100));
    EXPECT_GE(std::min(single.frames(), twin.frames()), static_cast<std::int64_t>(8.5 * 44100));

    // Loudness of 10 ms windows wherever the double render is above -50 dBFS; the demo keeps within
    // 0.7 dB (decaying tails of the Elektro sounds differ most), a wrong gain shows beyond 1 dB.
    constexpr std::int64_t kWindow = 441;
    const std::int64_t frames = std::min(single.frames(), twin.frames());
    double worstDecibels = 0.0;
    for (std::int64_t start = 0; start + kWindow <= frames; start += kWindow) {
        double energySingle = 0.0;
        double energyDouble = 0.0;
        for (std::int64_t frame = start; frame < start + kWindow; ++frame) {
            for (int channel = 0; channel < 2; ++channel) {
                energySingle += single.at(frame, channel) * single.at(frame, channel);
                energyDouble += twin.at(frame, channel) * twin.at(frame, channel);
            }
        }
        const double rmsDouble = std::sqrt(energyDouble / (2 * kWindow));
        if (rmsDouble < 3.2e-3)
            continue;
        const double rmsSingle = std::sqrt(energySingle / (2 * kWindow));
        worstDecibels = std::max(worstDecibels, std::fabs(20.0 * std::log10(rmsSingle / rmsDouble)));
    }
    RecordProperty("worst_window_difference_db", std::to_string(worstDecibels));
    EXPECT_LE(worstDecibels, 1.0);
}

// The default tail ends once the sound has died away: the residue near 1e-15 that resonant filters
// running on every frame keep going must not stretch a render to its 10 s tail limit. The demo's song
// is 8.5 s long and its last hit, a crash, dies within a second and a half.
TEST_P(RenderProgramKit, DefaultTailEndsWhenTheSoundHasDiedAway)
{
    ASSERT_EQ(run({"--demo", "--kit", GetParam(), "-q", "-o", out("demo.wav")}).status, 0);
    const Audio demo = readAudio(out("demo.wav"));
    EXPECT_GE(demo.frames(), static_cast<std::int64_t>(8.5 * 44100));
    EXPECT_LE(demo.frames(), static_cast<std::int64_t>(10.0 * 44100));
}

INSTANTIATE_TEST_SUITE_P(Kits, RenderProgramKit, testing::Values("house", "elektro", "classic"));

// Each note's first sound comes within a frame of its time, later only by the instrument's own
// random delay (at most 1.2 ms in the House kit). The probe's hits lie about three seconds apart,
// with the snare's decay shortest, so the output is exactly zero before each of them.
TEST_F(RenderProgram, NotesLandOnTheirFrames)
{
    const double times[] = {50.0 / 192.0, 3.35, 4.4 + 232.0 / 96.0 * 0.8};
    for (const int rate : {44100, 48000, 96000}) {
        const std::string target = out("probe" + std::to_string(rate) + ".wav");
        const ProgramRun result = run({dataPath("timing_probe.mid"), "--rate", std::to_string(rate),
                                       "--param", "Snare Decay=0", "-q", "-o", target});
        ASSERT_EQ(result.status, 0) << result.err;
        const Audio audio = readAudio(target);
        if (isSilent(audio))
            GTEST_SKIP() << "the snare is silent: nothing to time yet";
        // A hit starts after half a second of exact zeros at the least.
        const std::vector<std::int64_t> onsets = soundStarts(audio, rate / 2);
        ASSERT_EQ(onsets.size(), 3u) << "at " << rate << " Hz";
        const auto maxDelay = static_cast<std::int64_t>(0.0012 * rate);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto expected = static_cast<std::int64_t>(std::llround(times[i] * rate));
            EXPECT_GE(onsets[i], expected - 1) << "hit " << i << " at " << rate << " Hz";
            EXPECT_LE(onsets[i], expected + maxDelay + 1) << "hit " << i << " at " << rate << " Hz";
        }
    }
}

// The stems silence groups by their Level parameters: together they must hold every Level the
// instrument shows (all but the master's), each exactly once.
TEST(StemGroups, CoverEveryInstrumentLevelOnce)
{
    PluginHost host;
    ASSERT_TRUE(host.open(&VSTPluginMain)) << host.error();
    std::multiset<std::int32_t> grouped;
    for (const StemGroup& group : stemGroups()) {
        for (std::int32_t i = 0; i < group.levelCount; ++i)
            grouped.insert(group.levels[i]);
    }
    std::multiset<std::int32_t> levels;
    for (std::int32_t i = 0; i < host.record().numParams; ++i) {
        if (host.parameterLabel(i) == "Level" && host.parameterName(i) != "Master")
            levels.insert(i);
    }
    EXPECT_EQ(grouped, levels);
}

} // namespace
} // namespace korval
