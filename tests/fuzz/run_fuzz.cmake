# Runs one libFuzzer target: FUZZER for SECONDS over a fresh copy of CORPUS in WORK (new inputs
# stay out of the source tree), then replays every input in REGRESSIONS. A fault prints the
# input's path and bytes, ready to be kept under regressions/NAME/.
# The fuzzer ends without running exit handlers, so its scratch files go to a directory of this
# run, removed afterwards; it is short because the voice's settings limit their paths' length.
string(MD5 work_hash "${WORK}")
string(SUBSTRING "${work_hash}" 0 10 work_hash)
set(SCRATCH /tmp/falare-fuzz-${work_hash})
file(REMOVE_RECURSE ${WORK} ${SCRATCH})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts ${SCRATCH})
file(GLOB seeds ${CORPUS}/*)
if(NOT seeds)
  message(FATAL_ERROR "fuzz.${NAME}: no seed inputs in ${CORPUS}")
endif()
file(COPY ${seeds} DESTINATION ${WORK}/corpus)

function(report_artifacts)
  file(GLOB found ${WORK}/artifacts/*)
  foreach(artifact ${found})
    file(READ ${artifact} bytes HEX LIMIT 512)
    message("fuzz.${NAME}: failing input ${artifact}\n  bytes (hex, first 512): ${bytes}\n"
            "  keep it as a regression: cp ${artifact} ${REGRESSIONS}/")
  endforeach()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH}
                        ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
                        -max_len=${MAX_LEN} -print_final_stats=1
                        -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  report_artifacts()
  file(REMOVE_RECURSE ${SCRATCH})
  message(FATAL_ERROR "fuzz.${NAME}: the fuzzer found a fault (exit ${result})")
endif()

file(GLOB kept ${REGRESSIONS}/*)
if(kept)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH}
                          ${FUZZER} -timeout=10 -rss_limit_mb=2048
                          -artifact_prefix=${WORK}/artifacts/ ${kept}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    report_artifacts()
    file(REMOVE_RECURSE ${SCRATCH})
    message(FATAL_ERROR "fuzz.${NAME}: a regression input fails again (exit ${result})")
  endif()
endif()
file(REMOVE_RECURSE ${WORK} ${SCRATCH})
