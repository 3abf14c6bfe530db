// libFuzzer entry for the MIDI file reader: any byte string is parsed; the sanitizers the fuzzer is
// built with turn an out-of-bounds read or undefined behaviour into a failure, and the checks below
// turn an inconsistent result into one.
#include "app/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korval::MidiFile file;
    if (!file.parse(std::span<const std::uint8_t>(data, size))) {
        if (file.error().empty() || !file.messages().empty())
            std::abort();
        return 0;
    }
    const auto& messages = file.messages();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].tick > file.lengthTicks() || messages[i].status < 0x80 || messages[i].status > 0xEF ||
            messages[i].data1 > 0x7F || messages[i].data2 > 0x7F)
            std::abort();
        if (i > 0 &&
            (messages[i - 1].tick > messages[i].tick || messages[i - 1].seconds > messages[i].seconds))
            std::abort();
    }
    return 0;
}
