find_package(benchmark REQUIRED)
add_executable(kelvo_engine_bench bench/engine_bench.cpp bench/week_trace.cpp)
target_link_libraries(kelvo_engine_bench PRIVATE kelvo_replay_lib kelvo_tune_lib benchmark::benchmark)
add_executable(kelvo-make-week-trace bench/make_week_trace.cpp bench/week_trace.cpp)
target_link_libraries(kelvo-make-week-trace PRIVATE kelvo_replay_lib)
add_custom_target(bench
  COMMAND kelvo_engine_bench --benchmark_min_time=0.2
  DEPENDS kelvo_engine_bench
  USES_TERMINAL)

# A bare Qt tray program (two icons, a one-second timer): bench/footprint
# measures it beside kelvo as the floor that Qt itself sets.
if(KELVO_DESKTOP)
  add_executable(kelvo-qt-tray-floor bench/qt_tray_floor.cpp)
  target_link_libraries(kelvo-qt-tray-floor PRIVATE Qt6::Widgets)
endif()
