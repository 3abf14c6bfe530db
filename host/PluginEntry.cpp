// The module's entry function, exported as VSTPluginMain and, by a linker alias, as main.
#include "host/PluginEntry.h"
#include "host/DrumPlugin.h"
#include "host/FloatingPointScope.h"

#include <new>

#if defined(_WIN32)
#define KORVAL_EXPORT __declspec(dllexport)
#else
#define KORVAL_EXPORT __attribute__((visibility("default")))
#endif

using namespace vst;

// Host thread that loads the plug-in. Returns the new instance's record, or null when the host reports
// interface version 0, when there is no callback to ask, or when the instance cannot be made ready.
extern "C" KORVAL_EXPORT AEffect* KORVAL_VST_CALL VSTPluginMain(audioMasterCallback hostCallback)
{
    // Construction builds the tables and sets the sample rate: the same values whatever the host set.
    const korval::FloatingPointScope environment;
    if (hostCallback == nullptr)
        return nullptr;
    if (hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* plugin = new (std::nothrow) korval::DrumPlugin(hostCallback);
    if (plugin == nullptr)
        return nullptr;
    if (!plugin->isReady()) {
        delete plugin;
        return nullptr;
    }
    return plugin->getAeffect();
}
