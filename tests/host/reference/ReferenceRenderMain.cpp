// Renders the reference scenarios through the built module and writes them to a file, or renders them
// and compares them with a file written by another build (the Windows DLLs under Wine), reporting per
// precision whether the two are bit-identical and otherwise the largest difference.
// Usage: korval-reference-render write FILE
//        korval-reference-render compare FILE [LABEL [REPORT]]
// The comparison is printed and, when REPORT is given, also written to that file.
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

// One precision's line of the report; true when the difference is within the tolerance.
bool describe(const std::string& label, const char* precision, const PrecisionComparison& comparison,
              double tolerance, std::string& text)
{
    char line[512];
    bool within = true;
    if (comparison.identicalRecords == comparison.records) {
        std::snprintf(line, sizeof line,
                      "%s, %s precision: bit-identical in all %zu renders (%zu with sound, %zu samples)\n",
                      label.c_str(), precision, comparison.records, comparison.soundingRecords,
                      comparison.samples);
    } else {
        within = comparison.largestDifference <= tolerance;
        std::snprintf(
            line, sizeof line,
            "%s, %s precision: %zu of %zu renders differ (%zu of %zu samples); largest difference %.3g at "
            "%s, %s the tolerance of %.0e\n",
            label.c_str(), precision, comparison.records - comparison.identicalRecords, comparison.records,
            comparison.differingSamples, comparison.samples, comparison.largestDifference,
            comparison.largestAt.c_str(), within ? "within" : "BEYOND", tolerance);
    }
    text += line;
    return within;
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s write FILE\n       %s compare FILE [LABEL [REPORT]]\n", program, program);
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
    std::string text;
    for (const std::string& problem : comparison.problems)
        text += label + ": " + problem + "\n";
    const bool single = describe(label, "single", comparison.single, kSingleTolerance, text);
    const bool twin = describe(label, "double", comparison.twin, kDoubleTolerance, text);
    std::fputs(text.c_str(), stdout);
    if (argc > 4) {
        std::FILE* report = std::fopen(argv[4], "w");
        if (report == nullptr || std::fputs(text.c_str(), report) < 0 || std::fclose(report) != 0) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[4]);
            return 1;
        }
    }
    return single && twin && comparison.problems.empty() ? 0 : 1;
}
