// korval-host-check: the data side of the host tests. It writes the pattern in each host's form and
// checks a host's exported audio against our own renderer's audio of the same pattern.
//   korval-host-check midi OUT.mid
//   korval-host-check fill TEMPLATE OUT [NAME=VALUE...]
//   korval-host-check compare --host HOST.wav --reference OURS.wav --kit N [--latency MIN MAX]
#include "tests/hosts/HitAnalysis.h"
#include "tests/hosts/HostPattern.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace korval::hosts {
namespace {

// Longest note delay each kit draws, as a fraction of a second (House, Elektro, Classic).
constexpr double kMaxNoteDelaySeconds[3] = {0.0012, 0.0013, 0.0014};
const char* const kKitNames[3] = {"House", "Elektro", "Classic"};

// The detector places a start where the hit passes a tenth of its peak; a hit that starts softly
// (a sine from phase zero, an attack ramp) passes it a little after its first frame. Our own render,
// checked with the same allowance, shows how much that is for each instrument.
constexpr double kDetectorAllowanceSeconds = 0.002;

// Level is the RMS of each channel over the first 50 ms of a hit: long enough to average the noise
// of the noisy instruments, short enough that the next hit is far away.
constexpr double kLevelWindowSeconds = 0.05;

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

    std::vector<std::pair<std::string, std::string>> values{{"PATTERN_LUA", patternLuaTable()},
                                                            {"PATTERN_LMMS", patternLmmsNotes()}};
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
    std::string referencePath;
    int kit = 0;
    std::vector<double> latency{0.0, 0.0}; // frames the host may add, lowest and highest
    double toleranceDb = 1.5;
};

// The onset of each hit: the one detected start inside its window, or -1 when there is none or more
// than one. Window: from the due frame (plus the least latency) to the longest note delay plus the
// most latency plus the detector's allowance.
std::vector<long> matchOnsets(const std::vector<std::size_t>& onsets, double rate, double maxDelaySeconds,
                              double latencyMin, double latencyMax, std::vector<std::string>& problems,
                              const char* what)
{
    std::vector<long> matched;
    for (const PatternHit& hit : kPatternHits) {
        const double due = secondsAtBeat(hit.beat) * rate;
        const double earliest = due + latencyMin;
        const double latest =
            due + latencyMax + std::floor(maxDelaySeconds * rate) + kDetectorAllowanceSeconds * rate;
        long found = -1;
        int count = 0;
        for (std::size_t onset : onsets) {
            if (static_cast<double>(onset) >= earliest && static_cast<double>(onset) <= latest) {
                found = static_cast<long>(onset);
                ++count;
            }
        }
        if (count != 1) {
            problems.push_back(std::string(what) + ": " + std::to_string(count) + " starts for the " +
                               hit.instrument + " due at frame " + std::to_string(std::lround(due)) +
                               " (window " + std::to_string(std::lround(earliest)) + ".." +
                               std::to_string(std::lround(latest)) + ")");
            found = -1;
        }
        matched.push_back(found);
    }
    return matched;
}

bool loadChecked(const std::string& path, const char* what, StereoAudio& audio,
                 std::vector<std::string>& problems)
{
    std::string error;
    if (!readAudioFile(path, audio, error)) {
        problems.push_back(std::string(what) + ": cannot read " + path + ": " + error);
        return false;
    }
    if (const std::size_t bad = countNonFinite(audio); bad != 0)
        problems.push_back(std::string(what) + ": " + std::to_string(bad) + " samples are NaN or infinite");
    const double needed =
        secondsAtBeat(kPatternHits.back().beat) * audio.sampleRate + kLevelWindowSeconds * audio.sampleRate;
    if (static_cast<double>(audio.frames()) < needed)
        problems.push_back(std::string(what) + ": " + std::to_string(audio.frames()) +
                           " frames is too short for the pattern (" + std::to_string(std::lround(needed)) +
                           ")");
    if (peakMagnitude(audio) < 1.0e-3f)
        problems.push_back(std::string(what) + ": the file is silent (peak " +
                           std::to_string(peakMagnitude(audio)) +
                           "): the host did not load or play the instrument");
    return true;
}

int compare(const CompareOptions& options)
{
    std::vector<std::string> problems;
    StereoAudio host;
    StereoAudio reference;
    const bool haveHost = loadChecked(options.hostPath, "host", host, problems);
    const bool haveReference = loadChecked(options.referencePath, "reference", reference, problems);
    if (haveHost && haveReference && host.sampleRate != reference.sampleRate)
        problems.push_back("host renders at " + std::to_string(host.sampleRate) + " Hz, the reference at " +
                           std::to_string(reference.sampleRate) + " Hz");
    if (!problems.empty() || !haveHost || !haveReference) {
        for (const std::string& problem : problems)
            std::cout << "FAIL " << problem << '\n';
        return 1;
    }

    const double rate = host.sampleRate;
    const double maxDelay = kMaxNoteDelaySeconds[options.kit];
    const std::vector<std::size_t> hostOnsets = findOnsets(host);
    const std::vector<std::size_t> referenceOnsets = findOnsets(reference);
    if (hostOnsets.size() != kPatternHits.size())
        problems.push_back("host: " + std::to_string(hostOnsets.size()) + " hits found, the pattern has " +
                           std::to_string(kPatternHits.size()));
    if (referenceOnsets.size() != kPatternHits.size())
        problems.push_back("reference: " + std::to_string(referenceOnsets.size()) +
                           " hits found, the pattern has " + std::to_string(kPatternHits.size()));
    const std::vector<long> hostMatched =
        matchOnsets(hostOnsets, rate, maxDelay, options.latency[0], options.latency[1], problems, "host");
    const std::vector<long> referenceMatched =
        matchOnsets(referenceOnsets, rate, maxDelay, 0.0, 0.0, problems, "reference");

    std::printf("%s kit at %.0f Hz: note delay up to %.0f frames, host latency %.0f..%.0f frames, level "
                "tolerance %.1f dB\n",
                kKitNames[options.kit], rate, std::floor(maxDelay * rate), options.latency[0],
                options.latency[1], options.toleranceDb);
    std::printf("%-11s %4s %6s | %9s %9s | %8s %8s %8s | %8s %8s %8s\n", "instrument", "note", "due", "host+",
                "ours+", "host L", "ours L", "diff", "host R", "ours R", "diff");
    double worst = 0.0;
    for (std::size_t j = 0; j < kPatternHits.size(); ++j) {
        const PatternHit& hit = kPatternHits[j];
        const long due = std::lround(secondsAtBeat(hit.beat) * rate);
        const long hostOnset = hostMatched[j];
        const long referenceOnset = referenceMatched[j];
        if (hostOnset < 0 || referenceOnset < 0) {
            std::printf("%-11s %4d %6ld | %9s %9s |\n", hit.instrument, hit.note, due,
                        hostOnset < 0 ? "missing" : std::to_string(hostOnset - due).c_str(),
                        referenceOnset < 0 ? "missing" : std::to_string(referenceOnset - due).c_str());
            continue;
        }
        const ChannelLevels hostLevels =
            levelsFrom(host, static_cast<std::size_t>(hostOnset), kLevelWindowSeconds);
        const ChannelLevels ourLevels =
            levelsFrom(reference, static_cast<std::size_t>(referenceOnset), kLevelWindowSeconds);
        const double leftDifference = hostLevels.leftDb - ourLevels.leftDb;
        const double rightDifference = hostLevels.rightDb - ourLevels.rightDb;
        std::printf("%-11s %4d %6ld | %9ld %9ld | %8.2f %8.2f %+8.2f | %8.2f %8.2f %+8.2f\n", hit.instrument,
                    hit.note, due, hostOnset - due, referenceOnset - due, hostLevels.leftDb, ourLevels.leftDb,
                    leftDifference, hostLevels.rightDb, ourLevels.rightDb, rightDifference);
        worst = std::max({worst, std::fabs(leftDifference), std::fabs(rightDifference)});
        if (std::fabs(leftDifference) > options.toleranceDb ||
            std::fabs(rightDifference) > options.toleranceDb)
            problems.push_back(std::string("the ") + hit.instrument + " differs from our render by " +
                               std::to_string(leftDifference) + " dB (left) and " +
                               std::to_string(rightDifference) + " dB (right)");
    }
    std::printf("largest level difference %.2f dB\n", worst);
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
    CLI::App* midi = app.add_subcommand("midi", "Write the pattern as a Standard MIDI File");
    midi->add_option("output", midiPath, "MIDI file to write")->required();

    std::string templatePath;
    std::string outputPath;
    std::vector<std::string> settings;
    CLI::App* fillCommand = app.add_subcommand(
        "fill", "Copy a template, replacing @PATTERN_LUA@, @PATTERN_LMMS@ and @NAME@ markers");
    fillCommand->add_option("template", templatePath, "Template file")->required();
    fillCommand->add_option("output", outputPath, "File to write")->required();
    fillCommand->add_option("settings", settings, "NAME=VALUE pairs");

    CompareOptions options;
    CLI::App* compareCommand = app.add_subcommand("compare", "Check a host's audio against our own render");
    compareCommand->add_option("--host", options.hostPath, "Audio the host exported")->required();
    compareCommand->add_option("--reference", options.referencePath, "Our renderer's audio of the pattern")
        ->required();
    compareCommand->add_option("--kit", options.kit, "Kit: 0 House, 1 Elektro, 2 Classic")
        ->check(CLI::Range(0, 2));
    compareCommand->add_option("--latency", options.latency, "Least and most frames of latency the host adds")
        ->expected(2);
    compareCommand->add_option("--tolerance", options.toleranceDb, "Largest level difference per hit, in dB");

    CLI11_PARSE(app, argc, argv);
    if (midi->parsed())
        return writePatternMidiFile(midiPath)
                   ? 0
                   : (std::cerr << "korval-host-check: cannot write " << midiPath << '\n', 1);
    if (fillCommand->parsed())
        return fill(templatePath, outputPath, settings);
    return compare(options);
}
