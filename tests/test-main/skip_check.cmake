# Runs the skip probe without CI and with CI=true:
#   cmake -DPROBE=<skip_probe> [-DEMULATOR=<wine-run>] -P skip_check.cmake
# Outside CI the skip passes and says why; under CI=true it fails the run,
# and a passing test still passes.
function(run_probe ci)
  if(ci)
    set(ENV{CI} true)
  else()
    unset(ENV{CI})
  endif()
  execute_process(COMMAND ${EMULATOR} ${PROBE} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(code "${code}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

function(refuse message)
  message(FATAL_ERROR "${message}\n--- the probe printed:\n${output}")
endfunction()

# Whether the probe printed `text` must be `wanted` (TRUE or FALSE).
function(expect_printed text wanted message)
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    set(found FALSE)
  else()
    set(found TRUE)
  endif()
  if(NOT found STREQUAL wanted)
    refuse("${message}")
  endif()
endfunction()

run_probe(OFF)
if(NOT code EQUAL 0)
  refuse("outside CI a skip must pass (exit code ${code})")
endif()
expect_printed("[  SKIPPED ] Probe.Skips" TRUE "outside CI the skip must be reported as such")
expect_printed("the probe's reason to skip" TRUE "a skip must say why")

run_probe(ON)
if(code EQUAL 0)
  refuse("under CI=true a skip must fail the run")
endif()
expect_printed("[  FAILED  ] Probe.Skips" TRUE "under CI=true the skipped test must be reported failed")
expect_printed("[       OK ] Probe.Passes" TRUE "under CI=true a passing test must still pass")
expect_printed("[  SKIPPED ]" FALSE "under CI=true nothing may be reported skipped: ctest would count it as such")
expect_printed("the probe's reason to skip" TRUE "the failure must say why the test skipped")
