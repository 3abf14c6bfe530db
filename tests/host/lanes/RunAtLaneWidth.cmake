# Runs a test command with the engine's copy of one vector width, or skips it where this processor
# does not run that copy (the check program answers 77; the test's SKIP_REGULAR_EXPRESSION matches the
# message below).
#   cmake -DWIDTH=avx2 -DCHECK=<check program, emulator first if any> -DCOMMAND=<command list> -P RunAtLaneWidth.cmake
# CHECK and COMMAND are lists separated by "|" (so that they survive the command line whole). Where the
# environment variable KORVAL_THEN holds a second such list, it runs after COMMAND succeeds.
string(REPLACE "|" ";" check "${CHECK}")
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${check} ${WIDTH} RESULT_VARIABLE answer)
if(answer EQUAL 77)
  message("this processor does not run the ${WIDTH} lanes: skipped")
  return()
elseif(NOT answer EQUAL 0)
  message(FATAL_ERROR "the lane width check failed for ${WIDTH}: ${answer}")
endif()
set(ENV{KORVAL_LANE_WIDTH} ${WIDTH})
execute_process(COMMAND ${command} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "failed with the ${WIDTH} lanes: ${result}")
endif()
if(DEFINED ENV{KORVAL_THEN})
  string(REPLACE "|" ";" then "$ENV{KORVAL_THEN}")
  execute_process(COMMAND ${then} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the check after the ${WIDTH} lanes failed: ${result}")
  endif()
endif()
