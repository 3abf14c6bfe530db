// Build-time generator of the engine's transcendental table values: evaluates them with the build
// machine's maths library and writes them as exact hexadecimal literals into a C++ source, which every
// target (native and cross-compiled) then compiles in instead of calling its own maths library.
// Usage: korval-mathgen OUTPUT.cpp
#include "dsp/MathTables.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

using namespace korval::math::tables;

template <typename Function>
void writeArray(std::FILE* out, const char* name, std::int32_t first, std::int32_t last, Function value)
{
    std::fprintf(out, "\nconst double %s[%d] = {\n", name, last - first + 1);
    for (std::int32_t k = first; k <= last; ++k)
        std::fprintf(out, "    %a,\n", value(k));
    std::fprintf(out, "};\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated at build time by tools/MathTableGenerator.cpp; do not edit.\n"
                      "#include \"dsp/MathTables.h\"\n\nnamespace korval::math::tables {\n");

    // The angles are formed exactly as the table fills form them: i times the step, in double.
    const auto angle = [](std::int32_t i, double step) { return static_cast<double>(i) * step; };
    writeArray(out, "kSineOfSingleStep", 0, kAngleSteps,
               [&](std::int32_t i) { return std::sin(angle(i, kSingleAngleStep)); });
    writeArray(out, "kCosineOfSingleStep", 0, kAngleSteps,
               [&](std::int32_t i) { return std::cos(angle(i, kSingleAngleStep)); });
    writeArray(out, "kSineOfDoubleStep", 0, kAngleSteps,
               [&](std::int32_t i) { return std::sin(angle(i, kDoubleAngleStep)); });
    writeArray(out, "kCosineOfDoubleStep", 0, kAngleSteps,
               [&](std::int32_t i) { return std::cos(angle(i, kDoubleAngleStep)); });
    // k / 512 is exact in double, so the exponent is the very value the power table's fill passes.
    writeArray(out, "kPowersOfTwo", -kExpSteps, kExpSteps, [](std::int32_t k) {
        return std::pow(2.0, static_cast<double>(k) / static_cast<double>(kExpPointsPerOctave));
    });

    std::fprintf(out, "\n} // namespace korval::math::tables\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
