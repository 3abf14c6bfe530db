// The bundle's description as hosts read it: lv2info's listing of every port, and the symbols hosts
// keep in their sessions, which may never change once published.
#include "lv2/PortLayout.h"
#include "tests/lv2/Lv2Host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace korval::testing {
namespace {

// Every port's symbol as first published, in port order. A session saved by any host names its
// values by these; changing one loses that value in every saved session.
constexpr std::array<const char*, lv2::kPortCount> kPublishedSymbols = {
    "midi_in",
    "out_left",
    "out_right",
    "kit",
    "bass_level",
    "bass_pan",
    "bass_tune",
    "bass_pitch",
    "bass_decay",
    "bass_release",
    "bass_attack",
    "snare_level",
    "snare_pan",
    "snare_tune",
    "snare_decay",
    "snare_snap",
    "low_tom_level",
    "low_tom_pan",
    "low_tom_tune",
    "low_tom_decay",
    "mid_tom_level",
    "mid_tom_pan",
    "mid_tom_tune",
    "mid_tom_decay",
    "hi_tom_level",
    "hi_tom_pan",
    "hi_tom_tune",
    "hi_tom_decay",
    "rimshot_cowbell_scratch_level",
    "rimshot_cowbell_scratch_pan",
    "clap_level",
    "clap_pan",
    "clap_tune1",
    "clap_tune2",
    "clap_decay1",
    "clap_decay2",
    "clap_decay3",
    "clap_reverb",
    "hihats_level",
    "hihats_pan",
    "hihats_tune",
    "closed_decay",
    "open_decay",
    "crash_level",
    "crash_pan",
    "crash_tune",
    "crash_decay",
    "ride_level",
    "ride_pan",
    "ride_tune",
    "ride_decay",
    "master_level",
};

// The values stay text just as lv2info prints them, so the tests compare strings such as
// "0.000000". A field whose line the listing lacks stays empty.
struct ListedPort {
    std::string symbol;
    std::string name;
    std::string minimum;
    std::string maximum;
    std::string defaultValue;
    std::vector<std::string> scalePoints;
};

// lv2info's listing of our plug-in: the ports by index, and the lines before the first port.
std::map<std::uint32_t, ListedPort> listPorts(std::string& header)
{
    // LV2_PATH names directories that hold bundles, not bundles themselves, so the last path
    // component is cut off: "/build/our.lv2" gives "/build". Error output joins the listing, so
    // what the tool complains about before any port ends up in header, which the test prints on
    // failure.
    const std::string bundle = ourBundle();
    const std::string command = "LV2_PATH='" + bundle.substr(0, bundle.find_last_of('/')) +
                                "' " KORVAL_LV2INFO " " + lv2::kPluginUri + " 2>&1";
    std::map<std::uint32_t, ListedPort> ports;
    FILE* pipe = popen(command.c_str(), "r");
    // No pipe means no ports; the caller's port count check turns that into a failure.
    if (pipe == nullptr)
        return ports;
    std::string text;
    char buffer[4096];
    // A line longer than the buffer arrives in several pieces; joining them all before splitting
    // into lines makes it whole again.
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        text += buffer;
    pclose(pipe);

    std::istringstream lines(text);
    std::string line;
    // Null until the first port line, which is how header lines are told from port lines. The
    // pointer stays good while further ports are added, because a std::map does not move its
    // elements.
    ListedPort* port = nullptr;
    bool inScalePoints = false;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        const std::string trimmed = first == std::string::npos ? "" : line.substr(first);
        // What follows the key, without the padding that aligns the columns: "Symbol:   kit" gives
        // "kit". The key must be followed by a value, as substr throws when only blanks are left.
        const auto value = [&](const char* key) {
            const std::string rest = trimmed.substr(std::string(key).size());
            return rest.substr(rest.find_first_not_of(' '));
        };
        if (trimmed.rfind("Port ", 0) == 0) {
            // The conversion stops at the first character that is no digit, so "Port 12:" gives
            // 12.
            port = &ports[static_cast<std::uint32_t>(std::stoul(trimmed.substr(5)))];
            inScalePoints = false;
        } else if (port == nullptr) {
            header += trimmed + "\n";
        } else if (trimmed == "Scale Points:") {
            inScalePoints = true;
        } else if (trimmed.empty()) {
            // A blank line ends the scale points; without this the lines after them would be
            // collected as points too.
            inScalePoints = false;
        } else if (inScalePoints) {
            // Tested before the keys below, so that everything inside the list counts as a point.
            // The line is kept whole, value and label together, as in 0 = "House Kit".
            port->scalePoints.push_back(trimmed);
        } else if (trimmed.rfind("Symbol:", 0) == 0) {
            port->symbol = value("Symbol:");
        } else if (trimmed.rfind("Name:", 0) == 0) {
            port->name = value("Name:");
        } else if (trimmed.rfind("Minimum:", 0) == 0) {
            port->minimum = value("Minimum:");
        } else if (trimmed.rfind("Maximum:", 0) == 0) {
            port->maximum = value("Maximum:");
        } else if (trimmed.rfind("Default:", 0) == 0) {
            port->defaultValue = value("Default:");
        }
    }
    return ports;
}

// Writes a value the way lv2info prints a port's range and default, so 0.5 becomes "0.500000" and
// the two can be compared as text.
std::string sixDecimals(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return text;
}

TEST(Lv2Description, PortSymbolsStayAsPublished)
{
    // Rebuilt in port order: the four fixed ports first, then the parameters, so parameter 0 lands
    // at port 4, "bass_level", and parameter 47 at port 51, "master_level".
    std::vector<std::string> symbols = {lv2::kMidiInputSymbol, lv2::kLeftOutputSymbol,
                                        lv2::kRightOutputSymbol, lv2::kKitSymbol};
    for (std::int32_t index = 0; index < kParameterCount; ++index)
        symbols.push_back(lv2::parameterPortSymbol(index));
    // Fatal on a mismatch, since the loop uses one index for both lists and would run past the end
    // of the shorter one.
    ASSERT_EQ(symbols.size(), kPublishedSymbols.size());
    for (std::size_t port = 0; port < symbols.size(); ++port)
        EXPECT_EQ(symbols[port], kPublishedSymbols[port]) << "port " << port;
}

// The arguments are parameter indices, four below the port numbers: parameter 24 is port 28, whose
// symbol is "rimshot_cowbell_scratch_level".
TEST(Lv2Description, PortNamesCoverTheNameOfEveryKit)
{
    EXPECT_EQ(lv2::parameterPortName(24), "Rimshot/Cowbell/Scratch Level");
    EXPECT_EQ(lv2::parameterPortName(25), "Rimshot/Cowbell/Scratch Pan");
    EXPECT_EQ(lv2::parameterPortName(6), "Bass Attack");
    EXPECT_EQ(lv2::parameterPortName(15), "Low Tom Decay");
    EXPECT_EQ(lv2::parameterPortName(47), "Master Level");
}

TEST(Lv2Description, Lv2infoListsEveryPortWithItsSymbolRangeAndDefault)
{
    std::string header;
    const std::map<std::uint32_t, ListedPort> ports = listPorts(header);
    // Must stop the test when the count is wrong: the lookups below use at(), which throws for a
    // port that was not listed.
    ASSERT_EQ(ports.size(), lv2::kPortCount) << header;
    EXPECT_NE(header.find("Name:              Korvaltronique"), std::string::npos) << header;
    EXPECT_NE(header.find("Has latency:       no"), std::string::npos) << header;
    EXPECT_NE(header.find("Required Features: http://lv2plug.in/ns/ext/urid#map"), std::string::npos)
        << header;
    EXPECT_NE(header.find("http://lv2plug.in/ns/lv2core#hardRTCapable"), std::string::npos) << header;

    for (std::uint32_t port = 0; port < lv2::kPortCount; ++port)
        EXPECT_EQ(ports.at(port).symbol, kPublishedSymbols[port]) << "port " << port;
    EXPECT_EQ(ports.at(lv2::kMidiInputPort).name, "MIDI In");
    EXPECT_EQ(ports.at(lv2::kLeftOutputPort).name, "Left");
    EXPECT_EQ(ports.at(lv2::kRightOutputPort).name, "Right");

    const ListedPort& kit = ports.at(lv2::kKitPort);
    EXPECT_EQ(kit.name, "Kit");
    EXPECT_EQ(kit.minimum, "0.000000");
    EXPECT_EQ(kit.maximum, "2.000000");
    EXPECT_EQ(kit.defaultValue, "0.000000");
    // The order counts as well as the content: the points are compared in the order lv2info lists
    // them, here from 2 down to 0.
    EXPECT_EQ(kit.scalePoints,
              (std::vector<std::string>{"2 = \"Classic Kit\"", "1 = \"Elektro Kit\"", "0 = \"House Kit\""}));

    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        const ListedPort& listed = ports.at(lv2::parameterPort(index));
        EXPECT_EQ(listed.name, lv2::parameterPortName(index)) << "parameter " << index;
        EXPECT_EQ(listed.minimum, "0.000000") << "parameter " << index;
        EXPECT_EQ(listed.maximum, "1.000000") << "parameter " << index;
        // Both sides are rounded to six decimals, so a smaller difference between the description
        // and the parameter table does not show here.
        EXPECT_EQ(listed.defaultValue,
                  sixDecimals(kParameterTable[static_cast<std::size_t>(index)].defaultValue))
            << "parameter " << index;
    }
}

} // namespace
} // namespace korval::testing
