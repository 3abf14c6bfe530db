// A host of our own for tests: loads the built plug-in module at run time (dlopen, or LoadLibrary on
// Windows) and drives an instance only through the exported entry function and the descriptor record,
// as a sequencer would.
#pragma once

#include "host/PluginEntry.h"
#include "host/VstInterface.h"
#include "tests/host/Scenario.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korval::testing {

// The type of the entry function the module exports.
using EntryFunction = decltype(&VSTPluginMain);

// The module to load: the one just built, or the file named by the environment variable KORVAL_MODULE
// when it is set (to try a copy elsewhere).
std::string modulePath();

// A module loaded by this object and unloaded again when it goes, as a host scanning its plug-ins
// loads and unloads each.
class ModuleHandle {
public:
    explicit ModuleHandle(const std::string& path);
    ~ModuleHandle();
    ModuleHandle(const ModuleHandle&) = delete;
    ModuleHandle& operator=(const ModuleHandle&) = delete;

    bool loaded() const { return handle != nullptr; }
    const std::string& error() const { return failure; }
    // The exported function of that name, or null.
    EntryFunction entry(const char* name) const;

private:
    void* handle = nullptr;
    std::string failure;
};

// The module under test, loaded once per process and kept loaded.
struct PluginModule {
    EntryFunction vstPluginMain = nullptr;
    EntryFunction main = nullptr;

    // Fails the calling test (and returns a module with null entries) when the module cannot be loaded.
    static const PluginModule& get();
};

// What the test host's callback answers and what it has been asked, for every instance in the process.
struct HostLog {
    static std::atomic<vst::VstIntPtr> versionAnswer; // answer to audioMasterVersion, 2400 unless set
    static std::atomic<int> versionQueries;
    static std::atomic<int> wantMidiRequests;
    static void reset();
};

vst::VstIntPtr KORVAL_VST_CALL testHostCallback(vst::AEffect* effect, vst::VstInt32 opcode,
                                                vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                                float opt);

// One block's output, both channels, and where each scenario block starts in it.
template <typename T> struct Rendering {
    std::vector<T> left;
    std::vector<T> right;
    std::vector<std::size_t> blockStarts;

    std::size_t frames() const { return left.size(); }
    // True when every sample of both channels is exactly 0.
    bool silent() const;
};

// An instance made through the module's entry function; closed (effClose) when destroyed.
class TestHost {
public:
    // Creates an instance through VSTPluginMain (or main) with the test host's callback.
    explicit TestHost(bool throughMain = false);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    vst::AEffect* effect() const { return instance; }
    bool loaded() const { return instance != nullptr; }

    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0,
                            void* ptr = nullptr, float opt = 0.0f);

    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index);
    // Texts as the host reads them; a buffer the plug-in leaves untouched reads back as untouchedText.
    std::string parameterName(std::int32_t index);
    std::string parameterLabel(std::int32_t index);
    std::string parameterDisplay(std::int32_t index);
    std::string programName();
    void setProgram(std::int32_t program);
    std::int32_t program();
    void setProgramName(const std::string& name);
    void setSampleRate(float rate);

    // Delivers messages in one effProcessEvents call; returns the dispatcher's answer.
    vst::VstIntPtr sendEvents(const std::vector<MidiMessage>& messages);

    // Renders one block into the given buffers through processReplacing / processDoubleReplacing.
    void render(float* left, float* right, std::int32_t frames);
    void render(double* left, double* right, std::int32_t frames);

    // Runs every block of the scenario in order and returns the joined output. Each block's buffers
    // start as NaN, so a sample the plug-in does not write shows.
    template <typename T> Rendering<T> run(const Scenario& scenario);

    // The same on a thread of its own. Random values come from a sequence per thread that starts
    // afresh on every new thread, so the result is the same on every call: use this wherever exact
    // samples are compared.
    template <typename T> Rendering<T> runOnNewThread(const Scenario& scenario);

    // Closes the instance now (effClose); returns the dispatcher's answer, 0 if there was none.
    vst::VstIntPtr close();

    static constexpr const char* untouchedText = "untouched-buffer";

private:
    std::string readText(vst::VstInt32 opcode, std::int32_t index);
    void applyCall(const HostCall& call);

    vst::AEffect* instance = nullptr;
};

// Builds a host event list for messages: storage for the events and the list that points at them.
class EventList {
public:
    explicit EventList(const std::vector<MidiMessage>& messages);
    vst::VstEvents* list() { return reinterpret_cast<vst::VstEvents*>(storage.data()); }
    std::vector<vst::VstMidiEvent>& events() { return midiEvents; }

private:
    std::vector<vst::VstMidiEvent> midiEvents;
    std::vector<std::byte> storage;
};

} // namespace korval::testing
