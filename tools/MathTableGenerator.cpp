// Generator of the engine's transcendental table values: evaluates them with this machine's maths
// library, writes them as exact hexadecimal literals into a C++ source (the committed
// resources/MathTables.cpp is this program's output), and reports whether they agree with the
// committed values, which the program links in. A maths library may differ in a last bit from another;
// the committed values, not this machine's, are what every build compiles.
// Usage: korval-mathgen OUTPUT.cpp
#include "dsp/MathTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using namespace korval::math::tables;

// One table: its name, the range of its index variable, this machine's value at an index, and the
// committed values (entry 0 at index first).
struct TableSource {
    const char* name;
    std::int32_t first;
    std::int32_t last;
    std::function<double(std::int32_t)> value;
    const double* committed;
};

// The angles are formed exactly as the table fills form them: i times the step, in double.
double angle(std::int32_t i, double step)
{
    return static_cast<double>(i) * step;
}

const TableSource kTables[] = {
    {"kSineOfSingleStep", 0, kAngleSteps, [](std::int32_t i) { return std::sin(angle(i, kSingleAngleStep)); },
     kSineOfSingleStep},
    {"kCosineOfSingleStep", 0, kAngleSteps,
     [](std::int32_t i) { return std::cos(angle(i, kSingleAngleStep)); }, kCosineOfSingleStep},
    {"kSineOfDoubleStep", 0, kAngleSteps, [](std::int32_t i) { return std::sin(angle(i, kDoubleAngleStep)); },
     kSineOfDoubleStep},
    {"kCosineOfDoubleStep", 0, kAngleSteps,
     [](std::int32_t i) { return std::cos(angle(i, kDoubleAngleStep)); }, kCosineOfDoubleStep},
    // k / 512 is exact in double, so the exponent is the very value the power table's fill passes.
    {"kPowersOfTwo", -kExpSteps, kExpSteps,
     [](std::int32_t k) {
         return std::pow(2.0, static_cast<double>(k) / static_cast<double>(kExpPointsPerOctave));
     },
     kPowersOfTwo},
};

bool writeTables(const char* path)
{
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::perror(path);
        return false;
    }
    std::fprintf(out,
                 "// The engine's transcendental table values (see dsp/MathTables.h) as exact hexadecimal\n"
                 "// literals. Written by tools/MathTableGenerator.cpp; never edited by hand.\n"
                 "#include \"dsp/MathTables.h\"\n\nnamespace korval::math::tables {\n");
    for (const TableSource& table : kTables) {
        std::fprintf(out, "\nconst double %s[%d] = {\n", table.name, table.last - table.first + 1);
        for (std::int32_t k = table.first; k <= table.last; ++k)
            std::fprintf(out, "    %a,\n", table.value(k));
        std::fprintf(out, "};\n");
    }
    std::fprintf(out, "\n} // namespace korval::math::tables\n");
    if (std::fclose(out) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}

// Distance in units in the last place between two finite doubles of the same sign.
std::int64_t unitsApart(double a, double b)
{
    return std::llabs(std::bit_cast<std::int64_t>(a) - std::bit_cast<std::int64_t>(b));
}

// Prints, per table, how many of this machine's values differ from the committed ones, where the first
// one is and by how much the farthest one lies. Returns the number of differing values.
std::int64_t reportAgreement()
{
    std::int64_t differing = 0;
    std::printf("This machine's table values against the committed ones (resources/MathTables.cpp):\n");
    for (const TableSource& table : kTables) {
        std::int64_t count = 0;
        std::int32_t firstIndex = 0;
        std::int64_t largest = 0;
        for (std::int32_t k = table.first; k <= table.last; ++k) {
            const double committed = table.committed[k - table.first];
            const double value = table.value(k);
            if (std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(committed))
                continue;
            if (count++ == 0)
                firstIndex = k - table.first;
            largest = std::max(largest, std::signbit(value) == std::signbit(committed)
                                            ? unitsApart(value, committed)
                                            : INT64_MAX);
        }
        if (count == 0)
            std::printf("  %-20s %5d values, all equal\n", table.name, table.last - table.first + 1);
        else
            std::printf("  %-20s %5d values, %lld differ: the first at [%d], the farthest %lld units in the "
                        "last place apart\n",
                        table.name, table.last - table.first + 1, static_cast<long long>(count), firstIndex,
                        static_cast<long long>(largest));
        differing += count;
    }
    if (differing == 0)
        std::printf("This machine's maths library agrees with the committed tables.\n");
    else
        std::printf("This machine's maths library differs from the committed tables in %lld values. Builds "
                    "compile the committed values, so renders do not change.\n",
                    static_cast<long long>(differing));
    return differing;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    if (!writeTables(argv[1]))
        return 1;
    reportAgreement();
    return 0;
}
