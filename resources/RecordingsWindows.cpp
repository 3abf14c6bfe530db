// The recordings as resources of the module (Windows): found with the platform's resource functions on
// the module that holds this code, and used in place from the mapped image.
#include "resources/Recordings.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string_view>

namespace korval {
namespace {

// Resource names are at most this long here; longer or embedded-zero names are never ours.
constexpr std::size_t kMaxNameLength = 31;

// Copies text into buffer upper-cased and terminated; false when it does not fit or holds a zero.
bool toResourceName(std::string_view text, char (&buffer)[kMaxNameLength + 1])
{
    if (text.empty() || text.size() > kMaxNameLength)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0')
            return false;
        buffer[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    buffer[text.size()] = '\0';
    return true;
}

// The module (DLL or program) this code is linked into, not the host program that loaded it.
HMODULE ownModule()
{
    HMODULE module = nullptr;
    const auto address = reinterpret_cast<LPCSTR>(reinterpret_cast<std::uintptr_t>(&findRecording));
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            address, &module))
        return nullptr;
    return module;
}

} // namespace

RecordingView findRecording(std::string_view type, std::string_view name)
{
    char typeName[kMaxNameLength + 1];
    char resourceName[kMaxNameLength + 1];
    if (!toResourceName(type, typeName) || !toResourceName(name, resourceName))
        return {};
    const HMODULE module = ownModule();
    if (module == nullptr)
        return {};
    const HRSRC info = FindResourceA(module, resourceName, typeName);
    if (info == nullptr)
        return {};
    const HGLOBAL handle = LoadResource(module, info);
    if (handle == nullptr)
        return {};
    const DWORD size = SizeofResource(module, info);
    const void* data = LockResource(handle);
    if (data == nullptr)
        return {};
    // Resource memory stays mapped with the module; it is never unlocked or freed.
    return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

} // namespace korval
