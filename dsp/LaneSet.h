// The instruction set the engine's vector lanes are compiled for in this translation unit.
//
// The engine is compiled once for each instruction set the module can choose at run time (plain
// values, SSE2, AVX2, AVX-512). Every copy lives in its own inline namespace of korval, so no two
// copies share a symbol: an inline function or template compiled with wider instructions can never
// be linked into the code of a narrower copy. Code written against korval:: reaches the copy of its
// own translation unit.
#pragma once

#if defined(KORVAL_LANES_AVX512)
#define KORVAL_LANE_SET lanes_avx512
#define KORVAL_LANE_WIDTH_OF_BUILD ::korval::LaneWidth::Avx512
#elif defined(KORVAL_LANES_AVX2)
#define KORVAL_LANE_SET lanes_avx2
#define KORVAL_LANE_WIDTH_OF_BUILD ::korval::LaneWidth::Avx2
#elif !defined(KORVAL_SCALAR_VECTORS) &&                                                                     \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define KORVAL_LANE_SET lanes_sse2
#define KORVAL_LANE_WIDTH_OF_BUILD ::korval::LaneWidth::Sse2
#else
#define KORVAL_LANE_SET lanes_plain
#define KORVAL_LANE_WIDTH_OF_BUILD ::korval::LaneWidth::Plain
#endif

// Opens and closes this translation unit's copy of the engine inside namespace korval.
#define KORVAL_LANES_BEGIN inline namespace KORVAL_LANE_SET {
#define KORVAL_LANES_END }
