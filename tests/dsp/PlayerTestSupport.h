// What the sample player and hi-hat player tests share: one step in either precision, a lane's level
// and read position, and how long each precision of one hit sounds.
#pragma once

namespace korval::testing {

template <typename Player> float step(Player& player, float rate)
{
    return player.process(rate);
}
template <typename Player> double step(Player& player, double rate)
{
    return player.processDouble(rate);
}
template <typename T, typename Player> T levelOf(const Player& player)
{
    return player.template lane<T>().level;
}
template <typename T, typename Player> T positionOf(const Player& player)
{
    return player.template lane<T>().position;
}

// The last step (counted from 1, up to `limit`) on which each precision's level was still above 0,
// with both paths stepped at `rate` on the same triggered player.
struct SoundingSteps {
    long single = 0;
    long twin = 0;
};

template <typename Player> SoundingSteps lastSoundingSteps(Player& player, float rate, long limit)
{
    SoundingSteps steps;
    for (long n = 1; n <= limit; ++n) {
        player.process(rate);
        player.processDouble(static_cast<double>(rate));
        if (levelOf<float>(player) > 0.0f)
            steps.single = n;
        if (levelOf<double>(player) > 0.0)
            steps.twin = n;
    }
    return steps;
}

} // namespace korval::testing
