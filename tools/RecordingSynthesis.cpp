// Synthesis of the cymbal recordings from inharmonic partials, band-limited square waves and filtered
// noise, each with its own attack and decay, then shaped, limited and quantised to 8 bits.
#include "tools/RecordingSynthesis.h"

#include "tools/PortableMath.h"

#include <cstddef>

namespace korval::recordings {
namespace {

using Signal = std::vector<double>;

// Second-order section in direct form I after the usual bilinear-transform designs.
class Biquad {
public:
    static Biquad lowPass(double frequency, double q)
    {
        const Shape s = shape(frequency, q);
        return make((1.0 - s.cosine) * 0.5, 1.0 - s.cosine, (1.0 - s.cosine) * 0.5, s);
    }
    static Biquad highPass(double frequency, double q)
    {
        const Shape s = shape(frequency, q);
        return make((1.0 + s.cosine) * 0.5, -(1.0 + s.cosine), (1.0 + s.cosine) * 0.5, s);
    }
    // Unit gain at the centre frequency.
    static Biquad bandPass(double frequency, double q)
    {
        const Shape s = shape(frequency, q);
        return make(s.alpha, 0.0, -s.alpha, s);
    }

    double process(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    struct Shape {
        double cosine = 0.0;
        double alpha = 0.0;
    };
    static Shape shape(double frequency, double q)
    {
        const double omega = kTwoPi * frequency / kRecordingRate;
        return {portableCosine(omega), portableSine(omega) / (2.0 * q)};
    }
    static Biquad make(double n0, double n1, double n2, const Shape& s)
    {
        const double a0 = 1.0 + s.alpha;
        Biquad filter;
        filter.b0 = n0 / a0;
        filter.b1 = n1 / a0;
        filter.b2 = n2 / a0;
        filter.a1 = -2.0 * s.cosine / a0;
        filter.a2 = (1.0 - s.alpha) / a0;
        return filter;
    }

    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
};

// One sinusoid that rises as 1 - e^(-t/attack) and dies as e^(-t/decay), the two written as a
// difference of exponentials so that it starts from exactly 0.
struct Partial {
    double frequency = 0.0; // Hz
    double amplitude = 0.0;
    double decaySeconds = 1.0;
    double attackSeconds = 0.0001;
    double phase = 0.0; // radians
};

// Adds the partial from sample start on. The oscillator is a rotating phasor, so no sine is taken per
// sample; it is dropped once it has decayed below 1e-6 of its amplitude.
void addPartial(Signal& out, std::size_t start, const Partial& partial)
{
    const double omega = kTwoPi * partial.frequency / kRecordingRate;
    const double rotationCosine = portableCosine(omega);
    const double rotationSine = portableSine(omega);
    double real = portableCosine(partial.phase);
    double imaginary = portableSine(partial.phase);
    const double decayFactor = decayPerSample(partial.decaySeconds, kRecordingRate);
    const double attackFactor = decayPerSample(partial.attackSeconds, kRecordingRate);
    double decay = partial.amplitude;
    double attack = partial.amplitude;
    const double floor = partial.amplitude * 1e-6;
    for (std::size_t n = start; n < out.size() && decay > floor; ++n) {
        out[n] += (decay - attack) * imaginary;
        const double nextReal = real * rotationCosine - imaginary * rotationSine;
        imaginary = imaginary * rotationCosine + real * rotationSine;
        real = nextReal;
        decay *= decayFactor;
        attack *= attackFactor;
    }
}

// A sum of decaying exponentials sampled per sample: level_k * e^(-t/seconds_k).
struct DecayStage {
    double level = 0.0;
    double seconds = 1.0;
};

Signal decayEnvelope(std::size_t length, std::initializer_list<DecayStage> stages)
{
    Signal envelope(length, 0.0);
    for (const DecayStage& stage : stages) {
        const double factor = decayPerSample(stage.seconds, kRecordingRate);
        double value = stage.level;
        for (double& sample : envelope) {
            sample += value;
            value *= factor;
        }
    }
    return envelope;
}

// White noise through a chain of filters, times an envelope, added to out from start on.
void addNoise(Signal& out, std::size_t start, PortableRandom& random, std::initializer_list<Biquad> filters,
              const Signal& envelope)
{
    std::vector<Biquad> chain(filters);
    for (std::size_t n = 0; n < envelope.size() && start + n < out.size(); ++n) {
        double x = random.bipolar();
        for (Biquad& filter : chain)
            x = filter.process(x);
        out[start + n] += x * envelope[n];
    }
}

// The frequency that lies the fraction u of the way from low to high on a logarithmic scale.
double logarithmicBetween(double low, double high, double u)
{
    return low * portableExponential(u * portableLogarithm(high / low));
}

// 3x^2 - 2x^3: 0 at x = 0, 1 at x = 1, flat at both ends.
double smoothStep(double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    return x * x * (3.0 - 2.0 * x);
}

// Rises smoothly from exactly 0 at begin over rise samples, and falls smoothly to exactly 0 between
// fadeFrom and fadeTo (everything from fadeTo on is silent).
void shapeEnds(Signal& signal, std::size_t begin, std::size_t rise, std::size_t fadeFrom, std::size_t fadeTo)
{
    for (std::size_t n = begin; n < signal.size(); ++n) {
        double gain = 1.0;
        if (n < begin + rise)
            gain *= smoothStep(static_cast<double>(n - begin) / static_cast<double>(rise));
        if (n >= fadeTo)
            gain = 0.0;
        else if (n >= fadeFrom)
            gain *=
                1.0 - smoothStep(static_cast<double>(n - fadeFrom) / static_cast<double>(fadeTo - fadeFrom));
        signal[n] *= gain;
    }
}

// Rational approximation of tanh, exact 1 at x = 3 and held there beyond.
double softClip(double x)
{
    if (x >= 3.0)
        return 1.0;
    if (x <= -3.0)
        return -1.0;
    const double square = x * x;
    return x * (27.0 + square) / (27.0 + 9.0 * square);
}

// Writes signal[begin, end) into bytes: the peak is brought to full scale through a soft limiter with
// the given drive (crest factors of metal are high; the limiter gives the tail more of the 8 bits),
// and values are rounded to multiples of step around 128.
void quantise(const Signal& signal, std::size_t begin, std::size_t end, double drive, int step,
              std::vector<std::uint8_t>& bytes)
{
    double peak = 0.0;
    for (std::size_t n = begin; n < end; ++n) {
        const double magnitude = signal[n] < 0.0 ? -signal[n] : signal[n];
        if (magnitude > peak)
            peak = magnitude;
    }
    const double maximum = static_cast<double>(127 / step);
    const double normaliser = softClip(drive);
    for (std::size_t n = begin; n < end; ++n) {
        const double limited = peak > 0.0 ? softClip(drive * signal[n] / peak) / normaliser : 0.0;
        std::int64_t level = roundToInteger(limited * maximum);
        if (level > 127 / step)
            level = 127 / step;
        if (level < -128 / step)
            level = -128 / step;
        bytes[n] = static_cast<std::uint8_t>(128 + step * level);
    }
}

double secondsToSamples(double seconds)
{
    return seconds * kRecordingRate;
}

std::size_t samples(double seconds)
{
    return static_cast<std::size_t>(roundToInteger(secondsToSamples(seconds)));
}

} // namespace

std::vector<std::uint8_t> synthesiseCrash()
{
    Signal crash(kCrashSize, 0.0);
    PortableRandom random(0x6372617368ull);

    // The wash: inharmonic modes, each a pair a few hertz apart so that it beats, spread logarithmically
    // from 420 Hz to 14.8 kHz. The spectrum leans towards 3..10 kHz and keeps its brightness: the
    // middle modes ring longest, the lowest and highest die sooner, and high modes swell in over up to
    // 12 ms (the energy of the hit spreading upwards).
    for (int k = 0; k < 220; ++k) {
        const double u = random.unit();
        const double frequency = logarithmicBetween(420.0, 14800.0, u);
        const double bright = u < 0.45 ? 0.25 + 1.65 * u : 1.0 - 0.6 * (u - 0.45);
        const double amplitude = bright * random.between(0.3, 1.0);
        const double middle = u < 0.6 ? u / 0.6 : 1.0 - (u - 0.6) / 0.4 * 0.5;
        const double decay = (0.4 + 0.35 * middle) * random.between(0.8, 1.2);
        const double attack = 0.0003 + 0.012 * u * u;
        const double split = random.between(0.4, 6.0);
        addPartial(crash, 0, {frequency, amplitude * 0.6, decay, attack, random.between(0.0, kTwoPi)});
        addPartial(crash, 0,
                   {frequency + split, amplitude * 0.4, decay, attack, random.between(0.0, kTwoPi)});
    }

    // The noise of the wash: band-limited 2.5..13 kHz, a loud splash that settles into a long hiss.
    addNoise(crash, 0, random,
             {Biquad::highPass(2500.0, 0.7), Biquad::highPass(2500.0, 0.7), Biquad::lowPass(13000.0, 0.7)},
             decayEnvelope(kCrashSize, {{14.0, 0.05}, {6.5, 0.55}}));
    // The stick: a broadband crack of a few milliseconds.
    addNoise(crash, 0, random, {Biquad::highPass(900.0, 0.7)}, decayEnvelope(samples(0.03), {{22.0, 0.004}}));

    shapeEnds(crash, 0, samples(0.0015), kCrashSize - samples(0.28), kCrashSize - 16);
    std::vector<std::uint8_t> bytes(kCrashSize, 128);
    quantise(crash, 0, kCrashSize, 1.6, 4, bytes);
    return bytes;
}

std::vector<std::uint8_t> synthesiseRide()
{
    Signal ride(kRideSize, 0.0);
    PortableRandom random(0x72696465ull);

    // The ping: a few strong inharmonic partials of the stick on the bow, with a clear pitch, ringing
    // for a fifth of a second or so.
    const Partial ping[] = {
        {2940.0, 1.00, 0.24, 0.0002, 0.3}, {3715.0, 0.80, 0.21, 0.0002, 1.9},
        {4385.0, 0.55, 0.18, 0.0002, 4.1}, {5270.0, 0.45, 0.15, 0.0002, 2.6},
        {6610.0, 0.30, 0.12, 0.0002, 5.3}, {8140.0, 0.22, 0.10, 0.0002, 0.9},
        {1980.0, 0.35, 0.36, 0.0003, 3.3},
    };
    for (const Partial& partial : ping) {
        addPartial(ride, 0, partial);
        addPartial(ride, 0,
                   {partial.frequency * 1.0011, partial.amplitude * 0.3, partial.decaySeconds,
                    partial.attackSeconds, partial.phase + 1.0});
    }

    // The body: low modes of the plate, quiet and long.
    for (int k = 0; k < 24; ++k) {
        const double frequency = logarithmicBetween(420.0, 2600.0, random.unit());
        addPartial(ride, 0,
                   {frequency, random.between(0.04, 0.12), random.between(0.9, 1.4), 0.0005,
                    random.between(0.0, kTwoPi)});
    }

    // The shimmer: a dense cloud of high beating pairs that swells in over tens of milliseconds and
    // sustains under the ping.
    for (int k = 0; k < 150; ++k) {
        const double u = random.unit();
        const double frequency = logarithmicBetween(3800.0, 14500.0, u);
        const double amplitude = random.between(0.03, 0.075) * (1.0 - 0.5 * u);
        const double decay = random.between(0.8, 1.3) * (1.0 - 0.35 * u);
        const double attack = random.between(0.01, 0.05);
        const double split = random.between(0.5, 5.0);
        addPartial(ride, 0, {frequency, amplitude, decay, attack, random.between(0.0, kTwoPi)});
        addPartial(ride, 0, {frequency + split, amplitude * 0.7, decay, attack, random.between(0.0, kTwoPi)});
    }

    // The tick of the stick tip and a faint hiss that carries the shimmer.
    addNoise(ride, 0, random, {Biquad::bandPass(6000.0, 1.2)}, decayEnvelope(samples(0.03), {{9.0, 0.0025}}));
    addNoise(ride, 0, random, {Biquad::highPass(5000.0, 0.7), Biquad::lowPass(13500.0, 0.7)},
             decayEnvelope(kRideSize, {{0.6, 0.6}}));

    shapeEnds(ride, 0, samples(0.0008), kRideSize - samples(0.25), kRideSize - 16);
    std::vector<std::uint8_t> bytes(kRideSize, 128);
    quantise(ride, 0, kRideSize, 1.2, 4, bytes);
    return bytes;
}

namespace {

// Six band-limited square waves at inharmonic frequencies, summed: the metal of an analogue hi-hat.
// Each square is its odd harmonics up to 15 kHz with amplitudes 1/k, so nothing folds back below the
// Nyquist frequency.
Signal squareMetal(std::size_t length, PortableRandom& random)
{
    const double frequencies[] = {317.0, 446.0, 489.5, 611.0, 733.0, 1021.0};
    Signal metal(length, 0.0);
    for (const double frequency : frequencies) {
        const double phase = random.between(0.0, kTwoPi);
        for (int k = 1; frequency * static_cast<double>(k) < 15000.0; k += 2)
            addPartial(metal, 0,
                       {frequency * static_cast<double>(k), 1.0 / static_cast<double>(k), 1e6, 1e-6,
                        phase * static_cast<double>(k)});
    }
    return metal;
}

// A hi-hat hit of the given length: the square metal through a high band, plus hiss with its own
// envelope (longer, for the sizzle), plus the short "chick" of the two cymbals meeting.
Signal hihatHit(std::size_t length, PortableRandom& random, double bandCentre, const Signal& metalEnvelope,
                const Signal& noiseEnvelope)
{
    Signal metal = squareMetal(length, random);
    Biquad band = Biquad::bandPass(bandCentre, 1.0);
    Biquad highA = Biquad::highPass(5500.0, 0.7);
    Biquad highB = Biquad::highPass(5500.0, 0.7);
    Signal hit(length, 0.0);
    for (std::size_t n = 0; n < length; ++n)
        hit[n] = highB.process(highA.process(band.process(metal[n]))) * metalEnvelope[n];
    addNoise(hit, 0, random,
             {Biquad::highPass(6000.0, 0.7), Biquad::highPass(6000.0, 0.7), Biquad::lowPass(14500.0, 0.7)},
             noiseEnvelope);
    addNoise(hit, 0, random, {Biquad::bandPass(4200.0, 1.4)}, decayEnvelope(samples(0.03), {{1.2, 0.0025}}));
    return hit;
}

} // namespace

std::vector<std::uint8_t> synthesiseHihats()
{
    PortableRandom random(0x6869686174ull);
    Signal hats(kHihatsSize, 0.0);

    const std::size_t closedLength = kHihatsSplit;
    Signal closed =
        hihatHit(closedLength, random, 8400.0, decayEnvelope(closedLength, {{0.6, 0.004}, {0.5, 0.02}}),
                 decayEnvelope(closedLength, {{0.7, 0.003}, {0.45, 0.018}}));
    shapeEnds(closed, 0, samples(0.0003), samples(0.09), samples(0.16));
    for (std::size_t n = 0; n < closedLength; ++n)
        hats[n] = closed[n];

    const std::size_t openLength = kHihatsSize - kHihatsSplit;
    Signal open = hihatHit(openLength, random, 7800.0, decayEnvelope(openLength, {{0.5, 0.01}, {0.5, 0.3}}),
                           decayEnvelope(openLength, {{0.5, 0.006}, {0.45, 0.36}}));
    shapeEnds(open, 0, samples(0.0003), openLength - samples(0.26), openLength - 16);
    for (std::size_t n = 0; n < openLength; ++n)
        hats[kHihatsSplit + n] = open[n];

    std::vector<std::uint8_t> bytes(kHihatsSize, 128);
    quantise(hats, 0, kHihatsSplit, 1.4, 1, bytes);
    quantise(hats, kHihatsSplit, kHihatsSize, 1.4, 1, bytes);
    return bytes;
}

} // namespace korval::recordings
