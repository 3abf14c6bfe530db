// The recordings linked into the module itself (ELF targets): the assembler includes each .raw file
// byte for byte into read-only data, so they are used in place and nothing is read at run time.
#include "resources/Recordings.h"

#include <cstdint>
#include <string_view>

// KORVAL_RECORDINGS_DIR, given by the build, is the absolute folder of the .raw files as a string
// literal. Each recording gets a start symbol, an end label and a 32-bit size word after the data; the
// symbols are hidden, so they resolve inside the module without any relocation at load time.
#define KORVAL_EMBED_RECORDING(symbol, file)                                                                 \
    ".pushsection .rodata\n"                                                                                 \
    ".balign 16\n"                                                                                           \
    ".globl " #symbol "\n"                                                                                   \
    ".hidden " #symbol "\n"                                                                                  \
    ".type " #symbol ", \"object\"\n" #symbol ":\n"                                                          \
    ".incbin \"" KORVAL_RECORDINGS_DIR "/" file "\"\n" #symbol "End:\n"                                      \
    ".size " #symbol ", " #symbol "End - " #symbol "\n"                                                      \
    ".balign 4\n"                                                                                            \
    ".globl " #symbol "Size\n"                                                                               \
    ".hidden " #symbol "Size\n"                                                                              \
    ".type " #symbol "Size, \"object\"\n" #symbol "Size:\n"                                                  \
    ".4byte " #symbol "End - " #symbol "\n"                                                                  \
    ".size " #symbol "Size, 4\n"                                                                             \
    ".popsection\n"

asm(KORVAL_EMBED_RECORDING(korvalCrashRecording, "crash.raw"));
asm(KORVAL_EMBED_RECORDING(korvalRideRecording, "ride.raw"));
asm(KORVAL_EMBED_RECORDING(korvalHihatsRecording, "hihats909.raw"));

extern "C" {
__attribute__((visibility("hidden"))) extern const std::uint8_t korvalCrashRecording[];
__attribute__((visibility("hidden"))) extern const std::uint32_t korvalCrashRecordingSize;
__attribute__((visibility("hidden"))) extern const std::uint8_t korvalRideRecording[];
__attribute__((visibility("hidden"))) extern const std::uint32_t korvalRideRecordingSize;
__attribute__((visibility("hidden"))) extern const std::uint8_t korvalHihatsRecording[];
__attribute__((visibility("hidden"))) extern const std::uint32_t korvalHihatsRecordingSize;
}

namespace korval {
namespace {

struct EmbeddedRecording {
    std::string_view name;
    const std::uint8_t* data = nullptr;
    const std::uint32_t* size = nullptr;
};

constexpr EmbeddedRecording kEmbeddedRecordings[] = {
    {"CRASH", korvalCrashRecording, &korvalCrashRecordingSize},
    {"RIDE", korvalRideRecording, &korvalRideRecordingSize},
    {"HIHATS909", korvalHihatsRecording, &korvalHihatsRecordingSize},
};

char upperCase(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperCase(a[i]) != upperCase(b[i]))
            return false;
    return true;
}

} // namespace

RecordingView findRecording(std::string_view type, std::string_view name)
{
    if (!equalIgnoringCase(type, kRecordingType))
        return {};
    for (const EmbeddedRecording& recording : kEmbeddedRecordings)
        if (equalIgnoringCase(name, recording.name))
            return {recording.data, *recording.size};
    return {};
}

} // namespace korval
