// A small LV2 host of our own on lilv, the library Linux hosts load LV2 plug-ins with: the world and
// its bundles, URID mapping, a worker that runs scheduled work at once, atom sequences built as a
// host builds them, and plug-in instances.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korval::testing {

// The bundle the build makes, or the one named by the environment variable KORVAL_LV2_BUNDLE.
std::string ourBundle();

// URIs mapped to numbers from 1 up, in the order first asked for. Not for concurrent use.
class UridMap {
public:
    UridMap();
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const char* uri);
    const LV2_Feature* mapFeature() const { return &mapFeatureData; }
    const LV2_Feature* unmapFeature() const { return &unmapFeatureData; }

private:
    static LV2_URID mapEntry(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapEntry(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    std::vector<std::string> uris;
    LV2_URID_Map mapData{};
    LV2_URID_Unmap unmapData{};
    LV2_Feature mapFeatureData{};
    LV2_Feature unmapFeatureData{};
};

// The worker feature for plug-ins that load data off the audio thread: the work runs at once, on the
// thread that schedules it, and its responses reach the plug-in after the run that scheduled it.
class ImmediateWorker {
public:
    ImmediateWorker();
    ImmediateWorker(const ImmediateWorker&) = delete;
    ImmediateWorker& operator=(const ImmediateWorker&) = delete;

    const LV2_Feature* feature() const { return &featureData; }
    // The instance whose worker interface runs the work; null until set.
    void attach(LilvInstance* instance);
    // Hands the plug-in the responses of its work, then tells it the run cycle ended.
    void deliverResponses();

private:
    static LV2_Worker_Status scheduleEntry(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                           const void* data);
    static LV2_Worker_Status respondEntry(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                          const void* data);

    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* interface = nullptr;
    std::vector<std::vector<std::uint8_t>> responses;
    LV2_Worker_Schedule scheduleData{};
    LV2_Feature featureData{};
};

// An atom sequence as a host fills an input port, stamped in frames, each event padded to 8 bytes;
// or an empty chunk for an output port to fill. The buffer is exactly as long as the sequence, so a
// read past its end shows under the address sanitizer.
class SequenceBuffer {
public:
    explicit SequenceBuffer(UridMap& urids);

    // Empties the sequence.
    void clear();
    void add(std::int64_t frame, LV2_URID type, const void* body, std::uint32_t size);
    void addMidi(std::int64_t frame, const std::vector<std::uint8_t>& bytes);
    // Sets the sequence's length field as given, whatever it holds (for sequences cut short).
    void setDeclaredSize(std::uint32_t size);
    void setType(LV2_URID type);
    void setUnit(LV2_URID unit);
    // An output: an empty chunk of capacity bytes.
    void prepareOutput(std::uint32_t capacity);

    // The buffer to connect; valid until the next change.
    LV2_Atom_Sequence* sequence();

private:
    UridMap& urids;
    LV2_URID midiEvent = 0;
    std::vector<std::uint8_t> contents; // the sequence as built
    std::unique_ptr<std::uint8_t[]> exact;
    bool changed = true;
};

// A lilv world holding the LV2 bundles installed on the system, our bundle, or both.
class Lv2World {
public:
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    // Every bundle on LV2_PATH, or on the default path when it is not set.
    void loadAll();
    // One bundle directory.
    void loadBundle(const std::string& directory);
    // The plug-in with that URI, or null.
    const LilvPlugin* plugin(const std::string& uri) const;
    LilvWorld* get() const { return world; }

private:
    LilvWorld* world = nullptr;
};

// One instance of a plug-in, freed when this goes.
class Lv2Instance {
public:
    Lv2Instance(const Lv2World& world, const LilvPlugin* plugin, double sampleRate,
                const std::vector<const LV2_Feature*>& features);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool loaded() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }
    // The port with that symbol, or UINT32_MAX.
    std::uint32_t portIndex(const char* symbol) const;
    std::uint32_t portCount() const;

    void connect(std::uint32_t port, void* location) { lilv_instance_connect_port(instance, port, location); }
    void activate();
    void deactivate();
    void run(std::uint32_t frames) { lilv_instance_run(instance, frames); }

private:
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<const LV2_Feature*> featureList;
    bool active = false;
};

} // namespace korval::testing
