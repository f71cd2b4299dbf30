# cmake -DFUZZER=<program> -DSEEDS=<folder> -DWORK=<folder> -DRUNS=<count> -P RunFuzzer.cmake
# A short fuzz run for ctest: RUNS inputs, or ten seconds on a busy machine. libFuzzer writes new
# inputs into its first folder, so that one is a fresh scratch folder and the committed seeds stay
# as they are.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
execute_process(
    COMMAND "${FUZZER}" -runs=${RUNS} -max_total_time=10 -print_final_stats=1 -artifact_prefix=${WORK}/
            "${WORK}/corpus" "${SEEDS}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the failing input is kept in ${WORK}")
endif()
file(REMOVE_RECURSE "${WORK}")
