// The lilv host's world, URID map, worker, sequences and instances.
#include "tests/lv2/Lv2Host.h"

#include <lv2/midi/midi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace korval::testing {

std::string ourBundle()
{
    // A variable that is set but empty counts as not set, and the path compiled in is used.
    const char* chosen = std::getenv("KORVAL_LV2_BUNDLE");
    return chosen != nullptr && *chosen != '\0' ? chosen : KORVAL_LV2_BUNDLE;
}

UridMap::UridMap()
{
    // The feature structures point at members of this object and carry its address as their
    // handle. That is why the class cannot be copied, and why it must outlive every plug-in given
    // these features.
    mapData = {this, &UridMap::mapEntry};
    unmapData = {this, &UridMap::unmapEntry};
    mapFeatureData = {LV2_URID__map, &mapData};
    unmapFeatureData = {LV2_URID__unmap, &unmapData};
}

LV2_URID UridMap::map(const char* uri)
{
    // The position plus one is the number, because LV2 keeps 0 for "no URID". The first URI gets
    // 1, and asking again gives the same number, as entries are never removed or reordered.
    const auto found = std::find(uris.begin(), uris.end(), uri);
    if (found != uris.end())
        return static_cast<LV2_URID>(found - uris.begin() + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

LV2_URID UridMap::mapEntry(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridMap*>(handle)->map(uri);
}

const char* UridMap::unmapEntry(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& uris = static_cast<UridMap*>(handle)->uris;
    // Undoes the offset of map(); 0 and numbers not yet given out yield null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

ImmediateWorker::ImmediateWorker()
{
    scheduleData = {this, &ImmediateWorker::scheduleEntry};
    featureData = {LV2_WORKER__schedule, &scheduleData};
}

// Can only follow instantiation, since the interface is asked of the instance. Until then, and for
// a plug-in without a worker interface, interface is null: scheduling reports an error and
// deliverResponses() does nothing.
void ImmediateWorker::attach(LilvInstance* attached)
{
    instance = attached;
    interface = attached != nullptr ? static_cast<const LV2_Worker_Interface*>(
                                          lilv_instance_get_extension_data(attached, LV2_WORKER__interface))
                                    : nullptr;
}

LV2_Worker_Status ImmediateWorker::scheduleEntry(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                                 const void* data)
{
    auto* worker = static_cast<ImmediateWorker*>(handle);
    if (worker->interface == nullptr || worker->interface->work == nullptr)
        return LV2_WORKER_ERR_UNKNOWN;
    // The work is done before this call returns; the responses it makes go through respondEntry
    // into the queue and wait there for deliverResponses().
    return worker->interface->work(lilv_instance_get_handle(worker->instance), &ImmediateWorker::respondEntry,
                                   worker, size, data);
}

LV2_Worker_Status ImmediateWorker::respondEntry(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                                const void* data)
{
    auto* worker = static_cast<ImmediateWorker*>(handle);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copied, because the plug-in's data need not outlive this call.
    worker->responses.emplace_back(bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

void ImmediateWorker::deliverResponses()
{
    if (interface == nullptr)
        return;
    LV2_Handle handle = lilv_instance_get_handle(instance);
    // A response may schedule more work, whose responses follow in the same call.
    for (std::size_t i = 0; i < responses.size(); ++i) {
        // A copy, not a reference: work scheduled from within work_response appends to responses,
        // which may move its elements while the plug-in still reads this one.
        const std::vector<std::uint8_t> response = responses[i];
        if (interface->work_response != nullptr)
            interface->work_response(handle, static_cast<std::uint32_t>(response.size()), response.data());
    }
    // Cleared before end_run, so responses to work scheduled from there are kept for the next
    // call.
    responses.clear();
    if (interface->end_run != nullptr)
        interface->end_run(handle);
}

SequenceBuffer::SequenceBuffer(UridMap& urids) : urids(urids), midiEvent(urids.map(LV2_MIDI__MidiEvent))
{
    clear();
}

void SequenceBuffer::clear()
{
    // Header only: 16 bytes, with a declared size of 8, because an atom's size leaves out its own
    // 8-byte header.
    contents.assign(sizeof(LV2_Atom_Sequence), 0);
    LV2_Atom_Sequence header{};
    header.atom.size = sizeof(LV2_Atom_Sequence_Body);
    header.atom.type = urids.map(LV2_ATOM__Sequence);
    header.body.unit = urids.map(LV2_ATOM__frameTime);
    std::memcpy(contents.data(), &header, sizeof(header));
    changed = true;
}

void SequenceBuffer::add(std::int64_t frame, LV2_URID type, const void* body, std::uint32_t size)
{
    LV2_Atom_Event event{};
    event.time.frames = frame;
    event.body.size = size;
    event.body.type = type;
    const std::size_t at = contents.size();
    // Rounded up to a multiple of 8, so the next event starts aligned: 3 bytes take 8, 8 stay 8
    // and 0 stay 0. The event's own size field keeps the unpadded length.
    const std::size_t padded = (static_cast<std::size_t>(size) + 7u) & ~std::size_t{7};
    contents.resize(at + sizeof(event) + padded, 0);
    std::memcpy(contents.data() + at, &event, sizeof(event));
    // An empty body may come with a null pointer, which memcpy must not be given even for 0 bytes.
    if (size > 0)
        std::memcpy(contents.data() + at + sizeof(event), body, size);
    // One 3-byte message makes 16 + 16 + 8 = 40 bytes, declared as 32. This replaces any length
    // set by hand, so setDeclaredSize() must come after the last event added.
    setDeclaredSize(static_cast<std::uint32_t>(contents.size() - sizeof(LV2_Atom)));
}

void SequenceBuffer::addMidi(std::int64_t frame, const std::vector<std::uint8_t>& bytes)
{
    add(frame, midiEvent, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void SequenceBuffer::setDeclaredSize(std::uint32_t size)
{
    // Only the field changes; the contents stay, and sequence() cuts its copy to match.
    auto* atom = reinterpret_cast<LV2_Atom*>(contents.data());
    atom->size = size;
    changed = true;
}

void SequenceBuffer::setType(LV2_URID type)
{
    reinterpret_cast<LV2_Atom*>(contents.data())->type = type;
    changed = true;
}

void SequenceBuffer::setUnit(LV2_URID unit)
{
    reinterpret_cast<LV2_Atom_Sequence*>(contents.data())->body.unit = unit;
    changed = true;
}

void SequenceBuffer::prepareOutput(std::uint32_t capacity)
{
    contents.assign(sizeof(LV2_Atom) + capacity, 0);
    auto* atom = reinterpret_cast<LV2_Atom*>(contents.data());
    // LV2 has the host state an output's room this way: a chunk whose size is the space for the
    // body, which the plug-in replaces with its own header.
    atom->size = capacity;
    atom->type = urids.map(LV2_ATOM__Chunk);
    // An output is written by the plug-in: it is handed over as built, not as a copy.
    exact.reset();
    changed = false;
}

LV2_Atom_Sequence* SequenceBuffer::sequence()
{
    // Holds only after prepareOutput(): the plug-in writes straight into contents, where the
    // caller can read the result.
    if (exact == nullptr && !changed)
        return reinterpret_cast<LV2_Atom_Sequence*>(contents.data());
    if (changed) {
        // As long as the length field says, or as the contents where the field claims more.
        const std::size_t declared =
            sizeof(LV2_Atom) + reinterpret_cast<const LV2_Atom*>(contents.data())->size;
        // Cutting 40 bytes of contents to a declared 26 copies 8 + 26 = 34. A field claiming more
        // than was built copies just the contents, so the copy never reads past them.
        const std::size_t length = std::min(declared, contents.size());
        exact = std::make_unique<std::uint8_t[]>(length);
        std::memcpy(exact.get(), contents.data(), length);
        changed = false;
    }
    return reinterpret_cast<LV2_Atom_Sequence*>(exact.get());
}

Lv2World::Lv2World() : world(lilv_world_new()) {}

Lv2World::~Lv2World()
{
    lilv_world_free(world);
}

void Lv2World::loadAll()
{
    lilv_world_load_all(world);
}

void Lv2World::loadBundle(const std::string& directory)
{
    std::string path = directory;
    // lilv expects a bundle's URI to end in a slash, as the files in it are resolved against that
    // URI.
    if (path.empty() || path.back() != '/')
        path += '/';
    LilvNode* uri = lilv_new_file_uri(world, nullptr, path.c_str());
    lilv_world_load_bundle(world, uri);
    lilv_node_free(uri);
}

const LilvPlugin* Lv2World::plugin(const std::string& uri) const
{
    LilvNode* node = lilv_new_uri(world, uri.c_str());
    // The node serves only for the lookup and is freed; the plug-in found belongs to the world and
    // lives as long as it does.
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    return found;
}

Lv2Instance::Lv2Instance(const Lv2World& world, const LilvPlugin* plugin, double sampleRate,
                         const std::vector<const LV2_Feature*>& features)
    : world(world.get()), plugin(plugin), featureList(features)
{
    // LV2 ends the feature list with a null entry. With a null plugin nothing is instantiated, and
    // loaded() tells the caller.
    featureList.push_back(nullptr);
    if (plugin != nullptr)
        instance = lilv_plugin_instantiate(plugin, sampleRate, featureList.data());
}

Lv2Instance::~Lv2Instance()
{
    if (instance == nullptr)
        return;
    // An active instance must be deactivated before it is freed; this does nothing if it is not
    // active.
    deactivate();
    lilv_instance_free(instance);
}

std::uint32_t Lv2Instance::portIndex(const char* symbol) const
{
    if (plugin == nullptr)
        return std::numeric_limits<std::uint32_t>::max();
    LilvNode* node = lilv_new_string(world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, node);
    lilv_node_free(node);
    return port != nullptr ? lilv_port_get_index(plugin, port) : std::numeric_limits<std::uint32_t>::max();
}

std::uint32_t Lv2Instance::portCount() const
{
    return plugin != nullptr ? lilv_plugin_get_num_ports(plugin) : 0;
}

void Lv2Instance::activate()
{
    // The flag keeps calls paired as LV2 requires: a second activate() without a deactivate()
    // between does not reach the plug-in.
    if (instance != nullptr && !active)
        lilv_instance_activate(instance);
    active = instance != nullptr;
}

void Lv2Instance::deactivate()
{
    if (instance != nullptr && active)
        lilv_instance_deactivate(instance);
    active = false;
}

} // namespace korval::testing
