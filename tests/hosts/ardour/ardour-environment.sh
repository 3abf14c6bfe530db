# Sourced by the Ardour host tests before they start any Ardour program (the session tool, the plug-in
# scanner): the settings every one of them runs with.
#
# Debian's Ardour 7 mixes its export buffers with a routine of its own for AVX-512F that, when the
# two buffers start 16 or 48 bytes past a 64-byte boundary, writes 4 floats past the end of its
# export buffer on every cycle. The damaged heap aborts Ardour later (at close_session, or while it
# saves the export profile) in about one session in five, whatever the plug-in. Ardour 8.5 fixes it.
# When ARDOUR_FPU_FLAGS is set Ardour takes its processor features from it instead of detecting
# them; 15 is flush-to-zero, denormals-are-zero, SSE and SSE2, the x86-64 baseline, so Ardour uses
# its SSE routines on every machine and never its AVX, FMA or AVX-512F ones. The machine's own
# features minus AVX-512F would keep the AVX and FMA routines, but only by redoing Ardour's detection
# here, and the exported samples are the same either way. The values are x86 ones: other processors
# keep Ardour's own detection (they have no AVX-512F routine). A value already set is kept, so
# ARDOUR_FPU_FLAGS=255 still shows whether an installed Ardour has the fault.
if [ "$(uname -m)" = x86_64 ]; then
  export ARDOUR_FPU_FLAGS="${ARDOUR_FPU_FLAGS:-15}"
fi
