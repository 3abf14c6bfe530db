// Renders the reference scenarios through the built module and writes them to a file, or renders them
// and compares them with a file written by another build (the Windows DLLs under Wine), reporting per
// precision whether the two are bit-identical and otherwise the largest difference.
// Usage: korval-reference-render write FILE
//        korval-reference-render compare FILE [LABEL]
#include "tests/host/reference/ReferenceRenders.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace korval::testing;

// Largest absolute difference accepted from another build, per precision. Anything above 0 is still
// reported: with the tables built from the same values everywhere the renders should be identical.
constexpr double kSingleTolerance = 1e-6;
constexpr double kDoubleTolerance = 1e-12;

bool report(const std::string& label, const char* precision, const PrecisionComparison& comparison,
            double tolerance)
{
    std::printf("%s, %s precision: ", label.c_str(), precision);
    if (comparison.identicalRecords == comparison.records) {
        std::printf("bit-identical in all %zu renders (%zu with sound, %zu samples)\n", comparison.records,
                    comparison.soundingRecords, comparison.samples);
        return true;
    }
    const bool within = comparison.largestDifference <= tolerance;
    std::printf("%zu of %zu renders differ (%zu of %zu samples); largest difference %.3g at %s, %s the "
                "tolerance of %.0e\n",
                comparison.records - comparison.identicalRecords, comparison.records,
                comparison.differingSamples, comparison.samples, comparison.largestDifference,
                comparison.largestAt.c_str(), within ? "within" : "BEYOND", tolerance);
    return within;
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s write FILE\n       %s compare FILE [LABEL]\n", program, program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage(argv[0]);
    const std::string mode = argv[1];
    const std::string path = argv[2];
    if (mode != "write" && mode != "compare")
        return usage(argv[0]);

    const std::vector<RenderRecord> rendered = renderReferenceCases();
    if (rendered.empty()) {
        std::fprintf(stderr, "%s: the module could not be loaded\n", argv[0]);
        return 1;
    }
    if (mode == "write") {
        if (!writeRenderFile(path, rendered)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
        std::printf("wrote %zu renders to %s\n", rendered.size(), path.c_str());
        return 0;
    }

    std::vector<RenderRecord> other;
    std::string error;
    if (!readRenderFile(path, other, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    const std::string label = argc > 3 ? argv[3] : path;
    const RenderComparison comparison = compareRenders(rendered, other);
    for (const std::string& problem : comparison.problems)
        std::printf("%s: %s\n", label.c_str(), problem.c_str());
    const bool single = report(label, "single", comparison.single, kSingleTolerance);
    const bool twin = report(label, "double", comparison.twin, kDoubleTolerance);
    return single && twin && comparison.problems.empty() ? 0 : 1;
}
