// Reading a host's exported audio and finding the drum hits in it: where each hit starts and how loud
// it is on each channel, measured the same way in a host's file and in our own renderer's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korval::hosts {

struct StereoAudio {
    double sampleRate = 0.0;
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frames() const { return left.size(); }
};

// Reads any file libsndfile reads with one or two channels (a mono file fills both). On failure
// returns false and says why in error.
bool readAudioFile(const std::string& path, StereoAudio& audio, std::string& error);

// Samples, over both channels, that are NaN or infinite.
std::size_t countNonFinite(const StereoAudio& audio);

// Largest magnitude over both channels.
float peakMagnitude(const StereoAudio& audio);

// The frames where hits start, found without knowing the pattern. The signal is followed as the peak
// of each millisecond. A hit is a millisecond whose peak passes -60 dBFS and is more than 12 dB over
// every peak of the 20 ms that end 5 ms before it (so a hit may take 5 ms to rise); no other hit is
// looked for in the 50 ms after one. Its start is the first frame after that background whose
// magnitude passes both twice the background's peak and 2 % of the hit's own peak (over 10 ms), low
// enough that a hit ringing up slowly is placed near its first frame.
std::vector<std::size_t> findOnsets(const StereoAudio& audio);

struct ChannelLevels {
    double leftDb = 0.0;
    double rightDb = 0.0;
};

// Root-mean-square level of each channel over `seconds` from frame `start` (cut at the end of the
// audio), in dB relative to full scale; silence reads as -240 dB.
ChannelLevels levelsFrom(const StereoAudio& audio, std::size_t start, double seconds);

} // namespace korval::hosts
