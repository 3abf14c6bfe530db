// The bundle's entry function: the one descriptor of the LV2 plug-in, whose calls go to Lv2Instrument.
#include "lv2/Lv2Instrument.h"
#include "lv2/PortLayout.h"

#include <lv2/core/lv2.h>

namespace {

using korval::lv2::Lv2Instrument;

Lv2Instrument* instanceOf(LV2_Handle handle)
{
    return static_cast<Lv2Instrument*>(handle);
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features)
{
    return Lv2Instrument::create(sampleRate, features);
}

void connectPort(LV2_Handle handle, uint32_t port, void* location)
{
    instanceOf(handle)->connectPort(port, location);
}

void activate(LV2_Handle handle)
{
    instanceOf(handle)->activate();
}

void run(LV2_Handle handle, uint32_t frames)
{
    instanceOf(handle)->run(frames);
}

void deactivate(LV2_Handle handle)
{
    instanceOf(handle)->deactivate();
}

void cleanup(LV2_Handle handle)
{
    delete instanceOf(handle);
}

const void* extensionData(const char*)
{
    return nullptr;
}

const LV2_Descriptor kDescriptor = {
    korval::lv2::kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData};

} // namespace

// Any thread the host discovers plug-ins on. The bundle holds one plug-in, at index 0.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
