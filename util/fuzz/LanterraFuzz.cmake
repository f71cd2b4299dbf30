# Shared set-up of the libFuzzer targets, included by each fuzz folder.
include_guard(GLOBAL)

# Builds every fuzz target: scripts/test.sh and scripts/fuzz.sh build this one target only.
add_custom_target(lanterra_fuzzers)

# lanterra_add_fuzzer(<name> SOURCES <files...> SEEDS <folder> RUNS <count>)
# The code under test is listed in SOURCES, so it is compiled with the fuzzer's coverage too.
# ctest runs the target briefly (RUNS inputs) from its seeds; new inputs go to a scratch folder.
function(lanterra_add_fuzzer name)
    cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "SEEDS;RUNS" "SOURCES")
    add_executable(${name} ${FUZZ_SOURCES})
    # Both sanitizers ride along so that a fuzz run also catches memory errors and undefined
    # behaviour, and every finding ends the run rather than scrolling past.
    set(flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(${name} PRIVATE ${flags})
    target_link_options(${name} PRIVATE ${flags})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE lanterra_platform lanterra_warnings)
    add_dependencies(lanterra_fuzzers ${name})
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DSEEDS=${FUZZ_SEEDS}
                -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}.run -DRUNS=${FUZZ_RUNS}
                -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RunFuzzer.cmake)
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120 FIXTURES_REQUIRED user_files)
endfunction()
