# Wider copies of the engine, chosen at run time (voices/DrumEngine.cpp): on x86 the engine's sources are
# compiled again for AVX2 and for AVX-512 (foundation, vector length, doubleword and byte/word
# instructions), each copy in its own namespace (dsp/LaneSet.h). The copies
# differ only in how many lanes a vector holds: the same operations in the same order, no fused
# multiply-add (-mfma is never given, and contraction is off everywhere), so every copy renders the
# same samples. The baseline copy (SSE2 on x86, plain values elsewhere) is the one compiled with the
# rest of the engine.
# KORVAL_BASELINE_LANES names the baseline copy's width (voices/DrumEngine.h), for the tests.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$" AND NOT CMAKE_CXX_FLAGS MATCHES "KORVAL_SCALAR_VECTORS")
  set(korval_wide_lanes_default ON)
  set(KORVAL_BASELINE_LANES sse2)
else()
  set(korval_wide_lanes_default OFF)
  set(KORVAL_BASELINE_LANES plain)
endif()
option(KORVAL_WIDE_LANES "Also build the engine's AVX2 and AVX-512 copies, chosen at run time" ${korval_wide_lanes_default})

if(KORVAL_WIDE_LANES)
  get_target_property(korval_engine_sources korval_engine SOURCES)
  set(korval_lane_sources "")
  foreach(source IN LISTS korval_engine_sources)
    # State that is one for the process (the random sequence, the table memory count) and the choice
    # among the copies are compiled once, with the baseline.
    if(source MATCHES "/(dsp|voices|params)/[^/]+\\.cpp$" AND NOT source MATCHES "/(DrumEngine|Random|TableMemory)\\.cpp$")
      list(APPEND korval_lane_sources ${source})
    endif()
  endforeach()

  # name: the copy's macro suffix; the rest: its instruction-set options.
  function(korval_add_lane_set name)
    string(TOLOWER ${name} lower)
    add_library(korval_engine_${lower} OBJECT ${korval_lane_sources})
    target_include_directories(korval_engine_${lower} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(korval_engine_${lower} PRIVATE korval_options korval_strict)
    target_compile_definitions(korval_engine_${lower} PRIVATE KORVAL_LANES_${name})
    target_compile_options(korval_engine_${lower} PRIVATE ${ARGN})
    # Unoptimised code keeps the standard library's inline functions out of line, as weak symbols the
    # baseline would share: a copy is always optimised, so that they are inlined into it (the copy's
    # symbol test holds every build to that).
    target_compile_options(korval_engine_${lower} PRIVATE $<$<CONFIG:Debug>:-O2>)
    if(WIN32)
      # Windows keeps the stack 16-byte aligned only, and the compiler cannot realign it for spilled
      # wide vectors there; the assembler writes every aligned vector move as an unaligned one instead.
      target_compile_options(korval_engine_${lower} PRIVATE -Wa,-muse-unaligned-vector-move)
    endif()
    target_sources(korval_engine PRIVATE $<TARGET_OBJECTS:korval_engine_${lower}>)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/voices/DrumEngine.cpp APPEND PROPERTY COMPILE_DEFINITIONS
      KORVAL_HAS_${name}_LANES)
  endfunction()

  korval_add_lane_set(AVX2 -mavx2)
  korval_add_lane_set(AVX512 -mavx512f -mavx512vl -mavx512dq -mavx512bw)
endif()
