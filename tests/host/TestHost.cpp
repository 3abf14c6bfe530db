// Loading the module, the test host's callback and the calls a host makes on an instance.
#include "tests/host/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef KORVAL_MODULE_PATH
#error "KORVAL_MODULE_PATH must name the built plug-in module"
#endif

namespace korval::testing {

using namespace vst;

// Every instance in the process comes from the file chosen here, because PluginModule::get() asks
// once and keeps the result; changing KORVAL_MODULE after the first load has no effect.
std::string modulePath()
{
    const char* overridden = std::getenv("KORVAL_MODULE");
    // A variable that is set but empty counts as unset.
    std::string path = overridden != nullptr && *overridden != '\0' ? overridden : KORVAL_MODULE_PATH;
#if defined(_WIN32)
    // The build names it with forward slashes; the loader wants backslashes.
    for (char& c : path)
        if (c == '/')
            c = '\\';
#endif
    return path;
}

#if defined(_WIN32)
ModuleHandle::ModuleHandle(const std::string& path)
    : handle(reinterpret_cast<void*>(LoadLibraryA(path.c_str())))
{
    if (handle == nullptr)
        failure = "cannot load " + path + ": LoadLibrary error " + std::to_string(GetLastError());
}

ModuleHandle::~ModuleHandle()
{
    if (handle != nullptr)
        FreeLibrary(static_cast<HMODULE>(handle));
}

EntryFunction ModuleHandle::entry(const char* name) const
{
    if (handle == nullptr)
        return nullptr;
    // The step through void* lets the cast cross unrelated function pointer types without a
    // compiler warning. Nothing checks the signature, so name must be an export of EntryFunction's
    // type.
    return reinterpret_cast<EntryFunction>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)));
}
#else
// RTLD_NOW binds every symbol during the load, so an unresolved one fails here and ends up in
// failure instead of stopping a test at its first call. RTLD_LOCAL keeps the module's symbols from
// resolving references in libraries loaded later.
ModuleHandle::ModuleHandle(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    // The dlerror text is copied into failure at once, since a later dl call may overwrite it.
    if (handle == nullptr)
        failure = "cannot load " + path + ": " + dlerror();
}

// Pointers obtained from entry() are invalid after this, so instances made through them must be
// closed first.
ModuleHandle::~ModuleHandle()
{
    if (handle != nullptr)
        dlclose(handle);
}

EntryFunction ModuleHandle::entry(const char* name) const
{
    return handle != nullptr ? reinterpret_cast<EntryFunction>(dlsym(handle, name)) : nullptr;
}
#endif

const PluginModule& PluginModule::get()
{
    // The static is initialised once, even when several threads arrive together. A failed load is
    // remembered too: its error is reported only to the first caller, and later ones just get null
    // entries.
    static const PluginModule module = [] {
        PluginModule loaded;
        // Kept loaded for the whole process: the module's per-thread state lives as long as the threads.
        static const auto* handle = new ModuleHandle(modulePath());
        if (!handle->loaded()) {
            ADD_FAILURE() << handle->error();
            return loaded;
        }
        loaded.vstPluginMain = handle->entry("VSTPluginMain");
        loaded.main = handle->entry("main");
        return loaded;
    }();
    return module;
}

// These are atomic because the callback runs on whichever thread drives the instance, including
// the worker of runOnNewThread.
std::atomic<VstIntPtr> HostLog::versionAnswer{2400};
std::atomic<int> HostLog::versionQueries{0};
std::atomic<int> HostLog::wantMidiRequests{0};

// Counts carry over from test to test, so a test that checks them resets them before the calls it
// wants counted.
void HostLog::reset()
{
    versionAnswer = 2400;
    versionQueries = 0;
    wantMidiRequests = 0;
}

// The effect argument is ignored, so calls from all instances land in the same counters. Opcodes
// without a case get 0.
VstIntPtr KORVAL_VST_CALL testHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode) {
    case audioMasterVersion:
        ++HostLog::versionQueries;
        return HostLog::versionAnswer;
    case audioMasterWantMidi:
        ++HostLog::wantMidiRequests;
        return 1;
    default:
        return 0;
    }
}

// A NaN differs from 0, so a sample left unwritten by run() makes the result not silent, while
// -0.0 still counts as silent. right must be as long as left; an empty rendering is silent.
template <typename T> bool Rendering<T>::silent() const
{
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != T(0) || right[i] != T(0))
            return false;
    return true;
}

// The member template is defined in this source file, so other files can link only the types
// instantiated here.
template struct Rendering<float>;
template struct Rendering<double>;

// On failure instance stays null. close() and run() accept that, but the dispatching, parameter
// and render calls dereference it, so tests check loaded() first.
TestHost::TestHost(bool throughMain)
{
    const PluginModule& module = PluginModule::get();
    EntryFunction entry = throughMain ? module.main : module.vstPluginMain;
    if (entry == nullptr) {
        ADD_FAILURE() << "the module exports no entry function";
        return;
    }
    instance = entry(&testHostCallback);
}

TestHost::~TestHost()
{
    close();
}

VstIntPtr TestHost::close()
{
    if (instance == nullptr)
        return 0;
    const VstIntPtr answer = instance->dispatcher(instance, effClose, 0, 0, nullptr, 0.0f);
    // Clearing the pointer keeps the destructor from sending effClose a second time after an
    // explicit close().
    instance = nullptr;
    return answer;
}

VstIntPtr TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return instance->dispatcher(instance, opcode, index, value, ptr, opt);
}

void TestHost::setParameter(std::int32_t index, float value)
{
    instance->setParameter(instance, index, value);
}

float TestHost::getParameter(std::int32_t index)
{
    return instance->getParameter(instance, index);
}

std::string TestHost::readText(VstInt32 opcode, std::int32_t index)
{
    // Larger than any text the interface allows, prefilled so an untouched buffer is recognisable.
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    std::strcpy(buffer, untouchedText);
    // A text written without its terminator shows as well: "Low" alone would read back as
    // "Lowouched-buffer".
    dispatch(opcode, index, 0, buffer);
    return std::string(buffer);
}

std::string TestHost::parameterName(std::int32_t index)
{
    return readText(effGetParamName, index);
}

std::string TestHost::parameterLabel(std::int32_t index)
{
    return readText(effGetParamLabel, index);
}

std::string TestHost::parameterDisplay(std::int32_t index)
{
    return readText(effGetParamDisplay, index);
}

std::string TestHost::programName()
{
    return readText(effGetProgramName, 0);
}

void TestHost::setProgram(std::int32_t program)
{
    dispatch(effSetProgram, 0, program);
}

std::int32_t TestHost::program()
{
    return static_cast<std::int32_t>(dispatch(effGetProgram));
}

void TestHost::setProgramName(const std::string& name)
{
    // The dispatcher takes a mutable pointer, so it gets a terminated copy that lives only until
    // this call returns.
    std::vector<char> text(name.begin(), name.end());
    text.push_back('\0');
    dispatch(effSetProgramName, 0, 0, text.data());
}

void TestHost::setSampleRate(float rate)
{
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

// midiEvents gets its full size up front and must not grow afterwards, because the list stores
// pointers to its elements.
EventList::EventList(const std::vector<MidiMessage>& messages) : midiEvents(messages.size())
{
    for (std::size_t i = 0; i < messages.size(); ++i) {
        VstMidiEvent& event = midiEvents[i];
        event.type = kVstMidiType;
        event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
        event.deltaFrames = messages[i].deltaFrames;
        // The cast keeps the eight bits: 0x90 is stored as -112 where char is signed.
        event.midiData[0] = static_cast<char>(messages[i].status);
        event.midiData[1] = static_cast<char>(messages[i].data1);
        event.midiData[2] = static_cast<char>(messages[i].data2);
    }
    // The list's pointer array really holds one entry per event.
    const std::size_t pointerCount = messages.size() > 2 ? messages.size() : 2;
    // With 8-byte pointers, five messages need 40 bytes after the header fields; none or one still
    // get two slots, the spare ones null. The resize comes before list() because it may move the
    // storage.
    storage.resize(offsetof(VstEvents, events) + pointerCount * sizeof(VstEvent*));
    VstEvents* header = list();
    header->numEvents = static_cast<VstInt32>(messages.size());
    header->reserved = 0;
    auto** pointers = reinterpret_cast<VstEvent**>(storage.data() + offsetof(VstEvents, events));
    for (std::size_t i = 0; i < pointerCount; ++i)
        pointers[i] = i < messages.size() ? reinterpret_cast<VstEvent*>(&midiEvents[i]) : nullptr;
}

VstIntPtr TestHost::sendEvents(const std::vector<MidiMessage>& messages)
{
    // The list and its events are destroyed on return, so they are valid only during the dispatch.
    EventList events(messages);
    return dispatch(effProcessEvents, 0, 0, events.list());
}

void TestHost::render(float* left, float* right, std::int32_t frames)
{
    float* outputs[2] = {left, right};
    instance->processReplacing(instance, nullptr, outputs, frames);
}

void TestHost::render(double* left, double* right, std::int32_t frames)
{
    double* outputs[2] = {left, right};
    instance->processDoubleReplacing(instance, nullptr, outputs, frames);
}

// The program number travels in index, but the sample rate in value.
void TestHost::applyCall(const HostCall& call)
{
    switch (call.kind) {
    case HostCall::Kind::SetParameter:
        setParameter(call.index, call.value);
        break;
    case HostCall::Kind::SetProgram:
        setProgram(call.index);
        break;
    case HostCall::Kind::SetSampleRate:
        setSampleRate(call.value);
        break;
    }
}

// Within a block the order is host calls, then events, then rendering, so a program change applies
// before that block's notes are delivered. Instance state carries over between runs.
template <typename T> Rendering<T> TestHost::run(const Scenario& scenario)
{
    Rendering<T> output;
    if (instance == nullptr)
        return output;
    for (const ScenarioBlock& step : scenario.steps()) {
        for (const HostCall& call : step.calls)
            applyCall(call);
        if (!step.events.empty())
            sendEvents(step.events);
        const std::size_t start = output.left.size();
        // Blocks of 1024, 1024 and 4096 frames start at 0, 1024 and 2048.
        output.blockStarts.push_back(start);
        // A negative count adds no samples, yet render() below still passes it on unchanged.
        const std::size_t frames = step.frames > 0 ? static_cast<std::size_t>(step.frames) : 0;
        output.left.resize(start + frames, std::numeric_limits<T>::quiet_NaN());
        output.right.resize(start + frames, std::numeric_limits<T>::quiet_NaN());
        // The pointers are taken after the resizes, which may move the buffers.
        render(output.left.data() + start, output.right.data() + start, step.frames);
    }
    return output;
}

// Only the thread is new; the instance is the same one. The join comes before the return, so the
// references captured by the worker stay valid.
template <typename T> Rendering<T> TestHost::runOnNewThread(const Scenario& scenario)
{
    Rendering<T> output;
    std::thread worker([&] { output = run<T>(scenario); });
    worker.join();
    return output;
}

template Rendering<float> TestHost::run<float>(const Scenario&);
template Rendering<double> TestHost::run<double>(const Scenario&);
template Rendering<float> TestHost::runOnNewThread<float>(const Scenario&);
template Rendering<double> TestHost::runOnNewThread<double>(const Scenario&);

} // namespace korval::testing
