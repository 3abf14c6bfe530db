# A copy of the engine compiled for wider instructions must define no symbol outside its own namespace
# (dsp/LaneSet.h): such a symbol (an inline function or template the compiler emitted out of line)
# could be the one the linker keeps for every copy, and the baseline would then run wide instructions
# on a processor without them.
#   cmake -DNM=<nm> -DSET=lanes_avx2 -DFILES=<object files, comma-separated> -P CheckCopySymbols.cmake
string(REPLACE "," ";" files "${FILES}")
set(outside "")
foreach(file IN LISTS files)
  execute_process(COMMAND ${NM} -C --defined-only ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${file}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # Global and weak definitions only (upper-case type letters); local symbols cannot be shared.
    if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Z] (.*)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    # Data that is the same in every object is allowed: the exception-handling personality reference,
    # the interfaces' type information (PE objects and checked builds carry it in every object that
    # uses it) and section names (PE objects list their debug sections).
    if(name MATCHES "${SET}" OR name MATCHES "^DW\\.ref\\.__gxx_personality_v0$" OR name MATCHES "^\\."
       OR name MATCHES "^(typeinfo|typeinfo name|vtable) for korval::(DrumEngine|FrameEventSource)$")
      continue()
    endif()
    list(APPEND outside "${name}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES outside)
list(LENGTH files count)
if(outside)
  string(REPLACE ";" "\n  " shown "${outside}")
  message(FATAL_ERROR "the ${SET} copy defines symbols outside its namespace:\n  ${shown}")
endif()
message("the ${SET} copy's ${count} objects define symbols in ${SET} only")
