// korval-lv2-turtle: writes the LV2 bundle's description (manifest.ttl and the plug-in's own file) from
// the parameter table and the port layout, so names, symbols, defaults and order follow the code.
//   korval-lv2-turtle BUNDLE_DIR BINARY
// The plug-in's version comes from the product version the build configures.
#include "host/DrumPlugin.h"
#include "lv2/PortLayout.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace korval;
using namespace korval::lv2;

// Used both as the name of the written file and as the manifest's reference to it, so the two
// cannot drift apart.
constexpr const char* kDescriptionFile = "korvaltronique.ttl";

// The shortest decimal that reads back as value, always with a decimal point (a Turtle decimal).
std::string decimal(float value)
{
    // to_chars ignores the locale, so the point never turns into a comma. It writes no terminating
    // zero, hence the string is cut at result.ptr.
    char text[32] = {};
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    std::string written(text, result.ptr);
    // A whole number such as 1 comes out as "1" and becomes "1.0". A text with an exponent is left
    // alone, because "1e-05.0" would not be a number.
    if (written.find_first_of(".e") == std::string::npos)
        written += ".0";
    return written;
}

// A Turtle string literal; the texts written here hold no quote, backslash or line break.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The binary and the description are relative references, resolved against the manifest's own
// place in the bundle. The binary's name is inserted as given, so it must already be valid between
// angle brackets.
std::string manifest(const std::string& binary)
{
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
        << "<" << kPluginUri << ">\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary <" << binary << "> ;\n"
        << "    rdfs:seeAlso <" << kDescriptionFile << "> .\n";
    return out.str();
}

// Closes the port before it and opens its own, so a port must already be open. It stops after the
// maximum without a line end or a closing bracket, which lets the caller add further properties or
// just end the line. The numbers come as finished text, so the caller decides between integers and
// decimals.
void controlPort(std::ostringstream& out, std::uint32_t index, const std::string& symbol,
                 const std::string& name, const std::string& defaultValue, const std::string& minimum,
                 const std::string& maximum)
{
    out << "    ] , [\n"
        << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n"
        << "        lv2:default " << defaultValue << " ;\n"
        << "        lv2:minimum " << minimum << " ;\n"
        << "        lv2:maximum " << maximum;
}

// Builds one Turtle statement about the plug-in. The MIDI port opens the list, every later port
// first closes its predecessor, and the end of the function closes the last one. The indices come
// from the port layout, not from the order of writing.
std::string description(int minorVersion, int microVersion)
{
    std::ostringstream out;
    out << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
        << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
        << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << "<" << kPluginUri << ">\n"
        << "    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
        << "    doap:name " << quoted(kEffectName) << " ;\n"
        << "    rdfs:comment \"A drum synthesizer: twelve drum sounds on MIDI notes 35 to 51 in three "
           "kits.\" ;\n"
        << "    lv2:minorVersion " << minorVersion << " ;\n"
        << "    lv2:microVersion " << microVersion << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    lv2:port [\n"
        << "        a lv2:InputPort , atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:index " << kMidiInputPort << " ;\n"
        << "        lv2:symbol " << quoted(kMidiInputSymbol) << " ;\n"
        << "        lv2:name \"MIDI In\"\n";
    const std::pair<std::uint32_t, const char*> outputs[] = {{kLeftOutputPort, kLeftOutputSymbol},
                                                             {kRightOutputPort, kRightOutputSymbol}};
    for (const auto& [index, symbol] : outputs) {
        out << "    ] , [\n"
            << "        a lv2:OutputPort , lv2:AudioPort ;\n"
            << "        lv2:index " << index << " ;\n"
            << "        lv2:symbol " << quoted(symbol) << " ;\n"
            << "        lv2:name " << quoted(index == kLeftOutputPort ? "Left" : "Right") << "\n";
    }
    // The kit is chosen by a zero-based number, so three programs give a maximum of 2.
    controlPort(out, kKitPort, kKitSymbol, "Kit", "0", "0", std::to_string(kProgramCount - 1));
    out << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration";
    for (vst::VstInt32 kit = 0; kit < kProgramCount; ++kit) {
        // The first scale point introduces the property; the later ones follow a comma as further
        // values of it.
        out << (kit == 0 ? " ;\n        lv2:scalePoint [\n" : " , [\n") << "            rdfs:label "
            << quoted(kProgramNames[static_cast<std::size_t>(kit)]) << " ;\n"
            << "            rdf:value " << kit << "\n"
            << "        ]";
    }
    // Ends the line left open after the last scale point, before the first parameter port closes
    // the kit port.
    out << "\n";
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        controlPort(out, parameterPort(index), parameterPortSymbol(index), parameterPortName(index),
                    decimal(kParameterTable[static_cast<std::size_t>(index)].defaultValue), "0.0", "1.0");
        out << "\n";
    }
    out << "    ] .\n";
    return out.str();
}

// Binary mode keeps the line ends the same on every platform. The stream is closed before it is
// tested, so a failure to flush the last buffer counts as well as a failed open or write.
bool write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "korval-lv2-turtle: cannot write " << path << '\n';
        return false;
    }
    return true;
}

// Symbols must be unique and valid C identifiers; a table change that breaks that stops the build.
bool symbolsAreValid()
{
    // The fixed ports' symbols go in first, so a parameter that would reuse one of them is caught
    // like a duplicate among the parameters.
    std::set<std::string> symbols{kMidiInputSymbol, kLeftOutputSymbol, kRightOutputSymbol, kKitSymbol};
    for (std::int32_t index = 0; index < kParameterCount; ++index) {
        const std::string symbol = parameterPortSymbol(index);
        // insert both records the symbol and, through second, tells whether it was already there.
        if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9') || !symbols.insert(symbol).second) {
            std::cerr << "korval-lv2-turtle: parameter " << index << " gives the symbol \"" << symbol
                      << "\", empty, not an identifier or already taken\n";
            return false;
        }
    }
    return true;
}

} // namespace

// Returns 2 for wrong usage, 1 for a bad symbol or a failed write and 0 on success, so a build
// step can stop on it. The bundle directory must exist, since opening a file does not create it.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: korval-lv2-turtle BUNDLE_DIR BINARY\n";
        return 2;
    }
    const std::string bundle = argv[1];
    // Checked before anything is written, so a bad parameter table leaves the files of an earlier
    // run untouched.
    if (!symbolsAreValid())
        return 1;
    // The description is written only after the manifest has succeeded.
    const bool written = write(bundle + "/manifest.ttl", manifest(argv[2])) &&
                         write(bundle + "/" + kDescriptionFile, description(kVersionMinor, kVersionPatch));
    return written ? 0 : 1;
}
