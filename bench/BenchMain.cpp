// Entry point of the benchmark program; every other source in bench/ registers its own cases.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
