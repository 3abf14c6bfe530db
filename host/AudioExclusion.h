// Keeps the audio side (rendering and event delivery) and a rare rebuilding operation apart without the
// audio side ever waiting.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace korval {

// An operation that rebuilds what the render reads (a sample-rate change) runs alone: it waits until
// no audio-side call is inside and keeps new ones out until it ends. An audio-side call never waits:
// when it finds such an operation running, or another audio-side call inside (a host calling from two
// threads at once), it is refused and does nothing. A host that keeps to the usual order (set-up
// between blocks, events and blocks from one thread) is never refused.
class AudioExclusion {
public:
    // Audio side, wait-free. True when the caller may go on; it then calls leaveAudio when done.
    bool enterAudio()
    {
        // Sequentially consistent on both sides: either this call sees the exclusive operation's flag,
        // or that operation sees this call counted, never neither.
        if (audioCalls.fetch_add(1) != 0 || exclusive.load()) {
            audioCalls.fetch_sub(1);
            return false;
        }
        return true;
    }
    void leaveAudio() { audioCalls.fetch_sub(1); }

    // Any thread but the audio side's. Waits for the audio-side call inside, if any (one block at most),
    // and for another exclusive operation.
    void beginExclusive()
    {
        exclusiveLock.lock();
        exclusive.store(true);
        while (audioCalls.load() != 0)
            std::this_thread::yield();
    }
    void endExclusive()
    {
        exclusive.store(false);
        exclusiveLock.unlock();
    }

    // Before the instance goes: waits for an audio-side call already admitted, if any, and refuses the
    // ones that start while closing runs. The host makes no further call on any thread once it closes
    // the instance, which is deleted right after.
    void closeForGood()
    {
        beginExclusive();
        exclusiveLock.unlock();
    }

private:
    std::atomic<int> audioCalls{0};
    std::atomic<bool> exclusive{false};
    std::mutex exclusiveLock; // one exclusive operation at a time
};

// Holds the audio side for one call when it may enter.
class AudioSideCall {
public:
    explicit AudioSideCall(AudioExclusion& exclusion) : guard(exclusion), admitted(exclusion.enterAudio()) {}
    ~AudioSideCall()
    {
        if (admitted)
            guard.leaveAudio();
    }
    AudioSideCall(const AudioSideCall&) = delete;
    AudioSideCall& operator=(const AudioSideCall&) = delete;
    bool entered() const { return admitted; }

private:
    AudioExclusion& guard;
    bool admitted;
};

} // namespace korval
