// korval-host-check: the data side of the host tests. It writes the pattern in each host's form and
// checks a host's exported audio against our own renderer's audio of the same pattern.
//   korval-host-check midi OUT.mid [--lead-in TICKS]
//   korval-host-check fill TEMPLATE OUT [NAME=VALUE...]
//   korval-host-check length
//   korval-host-check compare --host HOST.wav --reference OURS.wav[@TICKS]... --kit N [--latency MIN MAX]
#include "tests/hosts/HitAnalysis.h"
#include "tests/hosts/HostPattern.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace korval::hosts {
namespace {

// Longest note delay each kit draws, as a fraction of a second (House, Elektro, Classic).
constexpr double kMaxNoteDelaySeconds[3] = {0.0012, 0.0013, 0.0014};
const char* const kKitNames[3] = {"House", "Elektro", "Classic"};

// The detector places a start where the hit passes 2 % of its peak; a hit that starts softly (a sine
// from phase zero, noise ringing up a filter) passes it a little after its first frame. Our own
// renders are held to the same allowance, which shows it is enough for every instrument.
constexpr double kDetectorAllowanceSeconds = 0.0015;

// Level is the RMS of each channel over the first quarter second of a hit: most of each hit's energy,
// and half the gap to the next hit, so the next one never falls inside.
constexpr double kLevelWindowSeconds = 0.25;

// Our renders of the same pattern differ from each other (and from any host's) hit by hit: the random
// generator is at another point of its sequence when a hit starts, and free-running oscillators at
// another phase. Each of our renders starts the pattern after another lead-in and renders in blocks
// of another size, which samples both; a host's level must lie within our mean plus or minus three
// of our standard deviations (the natural spread) plus a margin for what the host itself may do to
// the level (mixing, conversion): 1 dB, far below the errors a host can make (a velocity scaled by
// half is 6 to 12 dB, a pan law 3 dB, a lost channel more than 100 dB).
constexpr double kLevelMarginDb = 1.0;
constexpr double kDeviationFactor = 3.0;

int fill(const std::string& templatePath, const std::string& outputPath,
         const std::vector<std::string>& settings)
{
    std::ifstream in(templatePath);
    if (!in) {
        std::cerr << "korval-host-check: cannot read " << templatePath << '\n';
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();

    std::vector<std::pair<std::string, std::string>> values{
        {"PATTERN_LUA", patternLuaTable()},
        {"PATTERN_LMMS", patternLmmsNotes()},
        {"PATTERN_LMMS_TICKS", std::to_string(kPatternBeats * kLmmsTicksPerBeat)}};
    for (const std::string& setting : settings) {
        const auto equals = setting.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::cerr << "korval-host-check: expected NAME=VALUE, got " << setting << '\n';
            return 1;
        }
        values.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    }
    for (const auto& [name, value] : values) {
        const std::string marker = "@" + name + "@";
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
            text.replace(at, marker.size(), value);
    }
    if (const auto left = text.find('@'); left != std::string::npos) {
        const auto right = text.find('@', left + 1);
        if (right != std::string::npos && right - left < 40 &&
            text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", left + 1) == right) {
            std::cerr << "korval-host-check: " << templatePath << " still holds "
                      << text.substr(left, right - left + 1) << '\n';
            return 1;
        }
    }
    std::ofstream out(outputPath);
    out << text;
    if (!out) {
        std::cerr << "korval-host-check: cannot write " << outputPath << '\n';
        return 1;
    }
    return 0;
}

struct CompareOptions {
    std::string hostPath;
    std::vector<std::string> references; // PATH or PATH@LEAD_IN_TICKS
    int kit = 0;
    std::vector<double> latency{0.0, 0.0}; // frames the host may add, least and most
};

// One rendering of the pattern, the start found for each of its hits (frames after the hit's due
// frame, -1: none found) and each instrument's level over its hits.
struct Rendering {
    std::string name;
    double leadInSeconds = 0.0;
    StereoAudio audio;
    std::vector<long> starts;
    std::vector<ChannelLevels> instrumentLevels;

    double dueFrame(const PatternHit& hit) const
    {
        return std::round((leadInSeconds + secondsAtBeat(hit.beat)) * audio.sampleRate);
    }
};

// Reads PATH or PATH@TICKS (a render of the pattern moved TICKS later) and checks the audio is finite
// and not silent; a file that cannot be read leaves the rendering's audio empty.
Rendering open(const std::string& argument, const char* what, std::vector<std::string>& problems)
{
    Rendering rendering;
    std::string path = argument;
    if (const auto at = argument.rfind('@'); at != std::string::npos) {
        path = argument.substr(0, at);
        rendering.leadInSeconds = secondsAtBeat(std::stod(argument.substr(at + 1)) / kMidiTicksPerBeat);
    }
    rendering.name = std::string(what) + " " + path;
    std::string error;
    if (!readAudioFile(path, rendering.audio, error)) {
        problems.push_back(rendering.name + ": cannot read: " + error);
        rendering.audio = {};
        return rendering;
    }
    if (const std::size_t bad = countNonFinite(rendering.audio); bad != 0)
        problems.push_back(rendering.name + ": " + std::to_string(bad) + " samples are NaN or infinite");
    if (const float peak = peakMagnitude(rendering.audio); peak < 1.0e-3f)
        problems.push_back(rendering.name + ": the file is silent (peak " + std::to_string(peak) +
                           "): the instrument did not load or did not play");
    return rendering;
}

// Finds the hits and gives each pattern hit the one start inside its window: from its due frame plus
// the least latency to its due frame plus the longest note delay, the most latency and the detector's
// allowance. A hit with no start there, or more than one, is a problem.
void findStarts(Rendering& rendering, double maxDelaySeconds, double latencyMin, double latencyMax,
                std::vector<std::string>& problems)
{
    const double rate = rendering.audio.sampleRate;
    const std::vector<std::size_t> onsets = findOnsets(rendering.audio);
    if (onsets.size() != kPatternHits.size())
        problems.push_back(rendering.name + ": " + std::to_string(onsets.size()) +
                           " hits found, the pattern has " + std::to_string(kPatternHits.size()));
    for (const PatternHit& hit : kPatternHits) {
        const double due = rendering.dueFrame(hit);
        const double earliest = due + latencyMin;
        const double latest = due + latencyMax + std::floor(maxDelaySeconds * rate) +
                              std::round(kDetectorAllowanceSeconds * rate);
        long found = -1;
        long nearest = -1;
        int count = 0;
        for (std::size_t onset : onsets) {
            const double at = static_cast<double>(onset);
            if (at >= earliest && at <= latest) {
                found = static_cast<long>(onset);
                ++count;
            }
            if (nearest < 0 || std::fabs(at - due) < std::fabs(static_cast<double>(nearest) - due))
                nearest = static_cast<long>(onset);
        }
        if (count != 1) {
            problems.push_back(rendering.name + ": " + std::to_string(count) + " starts for the " +
                               kPatternInstruments[hit.instrument].name + " due at frame " +
                               std::to_string(std::lround(due)) + " (allowed " +
                               std::to_string(std::lround(earliest)) + ".." +
                               std::to_string(std::lround(latest)) + "; nearest start found at " +
                               std::to_string(nearest) + ")");
            found = -1;
        }
        rendering.starts.push_back(found < 0 ? -1 : found - std::lround(due));
    }
}

// Each instrument's level: the power mean of its hits' levels, over the hits whose start was found.
void measureLevels(Rendering& rendering)
{
    std::vector<double> leftPower(kPatternInstruments.size(), 0.0);
    std::vector<double> rightPower(kPatternInstruments.size(), 0.0);
    std::vector<int> counts(kPatternInstruments.size(), 0);
    for (std::size_t j = 0; j < kPatternHits.size(); ++j) {
        if (rendering.starts[j] < 0)
            continue;
        const PatternHit& hit = kPatternHits[j];
        const auto start =
            static_cast<std::size_t>(std::lround(rendering.dueFrame(hit)) + rendering.starts[j]);
        const ChannelLevels levels = levelsFrom(rendering.audio, start, kLevelWindowSeconds);
        leftPower[hit.instrument] += std::pow(10.0, levels.leftDb / 10.0);
        rightPower[hit.instrument] += std::pow(10.0, levels.rightDb / 10.0);
        ++counts[hit.instrument];
    }
    rendering.instrumentLevels.clear();
    for (std::size_t i = 0; i < kPatternInstruments.size(); ++i) {
        const double count = counts[i] > 0 ? counts[i] : 1.0;
        rendering.instrumentLevels.push_back({10.0 * std::log10(std::max(leftPower[i] / count, 1.0e-24)),
                                              10.0 * std::log10(std::max(rightPower[i] / count, 1.0e-24))});
    }
}

struct LevelSpread {
    double mean = 0.0;
    double deviation = 0.0;
};

LevelSpread spreadOf(const std::vector<double>& levels)
{
    LevelSpread spread;
    if (levels.empty())
        return spread;
    for (double level : levels)
        spread.mean += level;
    spread.mean /= static_cast<double>(levels.size());
    for (double level : levels)
        spread.deviation += (level - spread.mean) * (level - spread.mean);
    spread.deviation = std::sqrt(spread.deviation / static_cast<double>(levels.size()));
    return spread;
}

std::string listOfStarts(const Rendering& rendering, std::size_t instrument)
{
    std::string text;
    for (std::size_t j = 0; j < kPatternHits.size(); ++j) {
        if (kPatternHits[j].instrument != instrument)
            continue;
        text += (text.empty() ? "" : ",") +
                (rendering.starts[j] < 0 ? std::string("-") : std::to_string(rendering.starts[j]));
    }
    return text;
}

int compare(const CompareOptions& options)
{
    std::vector<std::string> problems;
    const double maxDelay = kMaxNoteDelaySeconds[options.kit];

    Rendering host = open(options.hostPath, "host", problems);
    bool loaded = !host.audio.left.empty();
    std::vector<Rendering> ours;
    for (const std::string& reference : options.references) {
        ours.push_back(open(reference, "ours", problems));
        loaded = loaded && !ours.back().audio.left.empty();
    }
    for (const Rendering& rendering : ours) {
        if (loaded && rendering.audio.sampleRate != host.audio.sampleRate)
            problems.push_back(rendering.name + " is at " + std::to_string(rendering.audio.sampleRate) +
                               " Hz, the host's at " + std::to_string(host.audio.sampleRate) + " Hz");
    }
    if (!problems.empty()) {
        for (const std::string& problem : problems)
            std::cout << "FAIL " << problem << '\n';
        return 1;
    }

    const double rate = host.audio.sampleRate;
    findStarts(host, maxDelay, options.latency[0], options.latency[1], problems);
    measureLevels(host);
    for (Rendering& rendering : ours) {
        findStarts(rendering, maxDelay, 0.0, 0.0, problems);
        measureLevels(rendering);
    }

    std::printf(
        "%s kit at %.0f Hz, %zu renders of ours: note delay up to %.0f frames, host latency %.0f..%.0f "
        "frames, start allowance %.0f frames\n",
        kKitNames[options.kit], rate, ours.size(), std::floor(maxDelay * rate), options.latency[0],
        options.latency[1], std::round(kDetectorAllowanceSeconds * rate));
    std::printf(
        "level: RMS over %.0f ms from each start, power mean over the %d hits of an instrument; allowed: "
        "our mean +- (%.1f dB + %.0f x our standard deviation)\n",
        kLevelWindowSeconds * 1000.0, kPatternPasses, kLevelMarginDb, kDeviationFactor);
    std::printf("%-11s %4s | %-14s %-8s | %7s %7s %5s %6s %5s | %7s %7s %5s %6s %5s\n", "instrument", "note",
                "host starts", "ours", "host L", "ours L", "sd", "diff", "allow", "host R", "ours R", "sd",
                "diff", "allow");
    double closest = 1.0e9;
    for (std::size_t i = 0; i < kPatternInstruments.size(); ++i) {
        const PatternInstrument& instrument = kPatternInstruments[i];
        long earliest = std::numeric_limits<long>::max();
        long latest = std::numeric_limits<long>::min();
        std::vector<double> left;
        std::vector<double> right;
        for (const Rendering& rendering : ours) {
            for (std::size_t j = 0; j < kPatternHits.size(); ++j) {
                if (kPatternHits[j].instrument == i && rendering.starts[j] >= 0) {
                    earliest = std::min(earliest, rendering.starts[j]);
                    latest = std::max(latest, rendering.starts[j]);
                }
            }
            left.push_back(rendering.instrumentLevels[i].leftDb);
            right.push_back(rendering.instrumentLevels[i].rightDb);
        }
        const std::string ourStarts =
            latest >= earliest ? std::to_string(earliest) + ".." + std::to_string(latest) : std::string("-");
        const ChannelLevels& hostLevels = host.instrumentLevels[i];
        const LevelSpread leftSpread = spreadOf(left);
        const LevelSpread rightSpread = spreadOf(right);
        const double leftAllowed = kLevelMarginDb + kDeviationFactor * leftSpread.deviation;
        const double rightAllowed = kLevelMarginDb + kDeviationFactor * rightSpread.deviation;
        const double leftDifference = hostLevels.leftDb - leftSpread.mean;
        const double rightDifference = hostLevels.rightDb - rightSpread.mean;
        std::printf(
            "%-11s %4d | %-14s %-8s | %7.2f %7.2f %5.2f %+6.2f %5.2f | %7.2f %7.2f %5.2f %+6.2f %5.2f\n",
            instrument.name, instrument.note, listOfStarts(host, i).c_str(), ourStarts.c_str(),
            hostLevels.leftDb, leftSpread.mean, leftSpread.deviation, leftDifference, leftAllowed,
            hostLevels.rightDb, rightSpread.mean, rightSpread.deviation, rightDifference, rightAllowed);
        closest = std::min(
            {closest, leftAllowed - std::fabs(leftDifference), rightAllowed - std::fabs(rightDifference)});
        if (std::fabs(leftDifference) > leftAllowed || std::fabs(rightDifference) > rightAllowed) {
            char text[200];
            std::snprintf(
                text, sizeof text,
                "the %s is %+.2f dB (left) and %+.2f dB (right) from our mean, allowed %.2f and %.2f",
                instrument.name, leftDifference, rightDifference, leftAllowed, rightAllowed);
            problems.emplace_back(text);
        }
    }
    std::printf("starts are frames after the due frame; the closest level comes %.2f dB inside its limit\n",
                closest);
    for (const std::string& problem : problems)
        std::cout << "FAIL " << problem << '\n';
    if (problems.empty())
        std::cout << "PASS\n";
    return problems.empty() ? 0 : 1;
}

} // namespace
} // namespace korval::hosts

int main(int argc, char** argv)
{
    using namespace korval::hosts;
    CLI::App app{"Writes the host-test pattern in each host's form and checks a host's audio against ours.",
                 "korval-host-check"};
    app.require_subcommand(1);

    std::string midiPath;
    int leadInTicks = 0;
    CLI::App* midi = app.add_subcommand("midi", "Write the pattern as a Standard MIDI File");
    midi->add_option("output", midiPath, "MIDI file to write")->required();
    midi->add_option("--lead-in", leadInTicks, "Move the pattern this many ticks (480 a beat) later")
        ->check(CLI::Range(0, 4800));

    std::string templatePath;
    std::string outputPath;
    std::vector<std::string> settings;
    CLI::App* fillCommand = app.add_subcommand(
        "fill",
        "Copy a template, replacing @PATTERN_LUA@, @PATTERN_LMMS@, @PATTERN_LMMS_TICKS@ and @NAME@ markers");
    fillCommand->add_option("template", templatePath, "Template file")->required();
    fillCommand->add_option("output", outputPath, "File to write")->required();
    fillCommand->add_option("settings", settings, "NAME=VALUE pairs");

    CompareOptions options;
    CLI::App* compareCommand = app.add_subcommand("compare", "Check a host's audio against our own render");
    compareCommand->add_option("--host", options.hostPath, "Audio the host exported, as PATH or PATH@TICKS")
        ->required();
    compareCommand
        ->add_option(
            "--reference", options.references,
            "Our renderer's audio of the pattern, as PATH or PATH@TICKS for a pattern moved TICKS later")
        ->required();
    compareCommand->add_option("--kit", options.kit, "Kit: 0 House, 1 Elektro, 2 Classic")
        ->check(CLI::Range(0, 2));
    compareCommand->add_option("--latency", options.latency, "Least and most frames of latency the host adds")
        ->expected(2);

    app.add_subcommand("length", "Print the song's length in seconds");

    CLI11_PARSE(app, argc, argv);
    if (midi->parsed())
        return writePatternMidiFile(midiPath, leadInTicks)
                   ? 0
                   : (std::cerr << "korval-host-check: cannot write " << midiPath << '\n', 1);
    if (app.got_subcommand("length")) {
        std::printf("%g\n", secondsAtBeat(kPatternBeats));
        return 0;
    }
    if (fillCommand->parsed())
        return fill(templatePath, outputPath, settings);
    return compare(options);
}
