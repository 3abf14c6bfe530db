// A voice engine set up as a fresh instance would be (tables built, 44.1 kHz, default parameters), for
// the instrument tests that need to look at a group's state or to play notes without the note delay.
#pragma once

#include "params/ParameterTable.h"
#include "voices/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace korval::testing {

class DrumEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<VoiceEngine>();
        ASSERT_TRUE(engine->initEngine());
        engine->setSampleRate(44100.0f);
        for (std::int32_t index = 0; index < kParameterCount; ++index)
            engine->setParameter(index, kParameterTable[static_cast<std::size_t>(index)].defaultValue);
    }

    // Renders frames frames of kit in precision T; events(i) runs at the start of frame i.
    template <typename T, typename Events>
    void render(KitModel kit, std::vector<T>& left, std::vector<T>& right, std::int32_t frames,
                Events&& events)
    {
        left.assign(static_cast<std::size_t>(frames), T(0));
        right.assign(static_cast<std::size_t>(frames), T(0));
        if constexpr (std::is_same_v<T, float>)
            engine->process(kit, left.data(), right.data(), frames, events);
        else
            engine->processDouble(kit, left.data(), right.data(), frames, events);
    }

    std::unique_ptr<VoiceEngine> engine;
};

} // namespace korval::testing
