# Fuzz targets for what the monitor reads from outside: kelvo-replay traces,
# stored settings text and the power-supply folder; and kelvo-chart's
# readers of logs, traces and replay output.
#
# With KELVO_FUZZ (clang; fuzz/run-short configures it) each target is a
# libFuzzer program. Otherwise each is built with a small driver that runs
# its committed corpus once, as an ordinary test, so every input that ever
# found a fault is replayed by every build, the sanitizer build included.
option(KELVO_FUZZ "Build the fuzz targets as libFuzzer programs (needs clang)" OFF)

set(kelvo_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})

set(kelvo_fuzz_targets trace settings sysfs chart)
set(kelvo_fuzz_libs_trace kelvo_replay_lib)
set(kelvo_fuzz_libs_settings kelvo_engine)
set(kelvo_fuzz_libs_sysfs kelvo_sysfs_power)
set(kelvo_fuzz_libs_chart kelvo_chart_lib)

foreach(name IN LISTS kelvo_fuzz_targets)
  if(KELVO_FUZZ)
    add_executable(fuzz_${name} ${kelvo_fuzz_dir}/${name}_fuzz.cpp)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  elseif(KELVO_TESTS)
    add_executable(fuzz_${name} ${kelvo_fuzz_dir}/${name}_fuzz.cpp ${kelvo_fuzz_dir}/corpus_main.cpp)
    add_test(NAME fuzz_corpus_${name} COMMAND fuzz_${name} ${kelvo_fuzz_dir}/corpus/${name})
  else()
    continue()
  endif()
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${kelvo_fuzz_libs_${name}})
endforeach()
