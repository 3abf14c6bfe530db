// korvaltronique-info: prints what a host sees of the plug-in: identity, programs and the parameter
// table of each kit, read through the entry function and the descriptor record.
#include "host/VstInterface.h"

#include <cstdio>
#include <cstring>

// Makes one plug-in instance through the entry function declared here and prints what its record
// and dispatcher report. main() prints the identity and counts first, then selects each program in
// turn and lists its parameters, so the values shown belong to that program. readText() fetches
// the strings, and hostCallback() plays the host.
extern "C" vst::AEffect* VSTPluginMain(vst::audioMasterCallback hostCallback);

namespace {

using namespace vst;

// Answers the interface version when asked and 0 to every other request.
VstIntPtr KORVAL_VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kInterfaceVersion : 0;
}

// A text the plug-in writes at ptr; "-" when it writes none.
const char* readText(AEffect* effect, VstInt32 opcode, VstInt32 index, char (&buffer)[80])
{
    // Clearing first keeps text from an earlier call from showing and lets an untouched buffer be
    // recognised. The reference to char[80] makes sizeof give 80, not a pointer's size.
    std::memset(buffer, 0, sizeof buffer);
    effect->dispatcher(effect, opcode, index, 0, buffer, 0.0f);
    return buffer[0] != '\0' ? buffer : "-";
}

} // namespace

int main()
{
    AEffect* effect = VSTPluginMain(&hostCallback);
    if (effect == nullptr) {
        std::fprintf(stderr, "korvaltronique-info: the plug-in made no instance\n");
        return 1;
    }
    char text[80];
    // Unsigned, so the shifts below take the bytes from the top down: 0x41424344 prints as 'ABCD'.
    const auto id = static_cast<std::uint32_t>(effect->uniqueID);
    std::printf("Effect name     %s\n", readText(effect, effGetEffectName, 0, text));
    std::printf("Product         %s\n", readText(effect, effGetProductString, 0, text));
    std::printf("Vendor          %s, version %ld\n", readText(effect, effGetVendorString, 0, text),
                static_cast<long>(effect->dispatcher(effect, effGetVendorVersion, 0, 0, nullptr, 0.0f)));
    std::printf("Unique ID       '%c%c%c%c'\n", static_cast<char>(id >> 24), static_cast<char>(id >> 16),
                static_cast<char>(id >> 8), static_cast<char>(id));
    std::printf("Interface       %ld, category %ld, flags 0x%04x\n",
                static_cast<long>(effect->dispatcher(effect, effGetVstVersion, 0, 0, nullptr, 0.0f)),
                static_cast<long>(effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.0f)),
                static_cast<unsigned>(effect->flags));
    std::printf("Audio           %d inputs, %d outputs\n", effect->numInputs, effect->numOutputs);
    std::printf("Programs        %d, parameters %d\n\n", effect->numPrograms, effect->numParams);

    for (VstInt32 program = 0; program < effect->numPrograms; ++program) {
        // The program number travels in the value argument; the index stays 0.
        effect->dispatcher(effect, effSetProgram, 0, program, nullptr, 0.0f);
        std::printf("Program %d: %s\n", program, readText(effect, effGetProgramName, 0, text));
        std::printf("  %-3s %-8s %-8s %s\n", "#", "Name", "Label", "Value");
        for (VstInt32 index = 0; index < effect->numParams; ++index) {
            // All arguments are evaluated before printf prints, so name, label and value each need
            // their own buffer.
            char name[80];
            char label[80];
            std::printf("  %-3d %-8s %-8s %s\n", index, readText(effect, effGetParamName, index, name),
                        readText(effect, effGetParamLabel, index, label),
                        readText(effect, effGetParamDisplay, index, text));
        }
        std::printf("\n");
    }
    // Closing comes last, as nothing may use the instance afterwards.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
