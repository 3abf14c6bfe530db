// The reference renders: one set of scenarios over every kit, rendered through a built module in both
// precisions, stored with their exact bits and compared between two builds of the plug-in.
#pragma once

#include "tests/host/Scenario.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korval::testing {

struct ReferenceCase {
    std::string name;
    Scenario scenario;
};

// Every kit under several host sessions: all notes at varied velocities, parameter sweeps and MIDI
// controllers, changes of sample rate, and the extreme parameter values.
std::vector<ReferenceCase> referenceCases();

// One case rendered in one precision; single-precision samples are held widened (exactly) to double.
struct RenderRecord {
    std::string name;
    bool doublePrecision = false;
    std::vector<double> left;
    std::vector<double> right;
};

// Renders every case in both precisions through the module the test host loads, each case with a new
// instance on a new thread, so every render starts its random sequence at 1. Empty if the module
// cannot be loaded.
std::vector<RenderRecord> renderReferenceCases();

// A little-endian file of records with the samples' own bits (4 bytes for single, 8 for double).
bool writeRenderFile(const std::string& path, const std::vector<RenderRecord>& records);
bool readRenderFile(const std::string& path, std::vector<RenderRecord>& records, std::string& error);

// |a - b|, infinite when exactly one is NaN or they are infinities of different sign; 0 when the bits
// are the same.
double sampleDifference(double a, double b);

// How one precision of two render sets compares.
struct PrecisionComparison {
    std::size_t records = 0;
    std::size_t identicalRecords = 0;
    std::size_t soundingRecords = 0; // records with at least one non-zero sample
    std::size_t samples = 0;
    std::size_t differingSamples = 0;
    double largestDifference = 0.0; // absolute; infinite for a NaN against a number or a size mismatch
    std::string largestAt;          // case and frame of the largest difference
};

struct RenderComparison {
    PrecisionComparison single;
    PrecisionComparison twin;
    std::vector<std::string> problems; // records missing, extra or of different length
};

RenderComparison compareRenders(const std::vector<RenderRecord>& expected,
                                const std::vector<RenderRecord>& actual);

} // namespace korval::testing
