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

# The floors under any toolkit: two icons over plain xcb (XEmbed) and over
# sd-bus (StatusNotifierItem), each with a one-second poll() and nothing
# else; bench/footprint measures them beside kelvo.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KELVO_BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
  pkg_check_modules(KELVO_BENCH_SDBUS REQUIRED IMPORTED_TARGET libsystemd)
  add_executable(kelvo-xcb-tray-floor bench/xcb_tray_floor.c)
  target_link_libraries(kelvo-xcb-tray-floor PRIVATE PkgConfig::KELVO_BENCH_XCB)
  add_executable(kelvo-sni-tray-floor bench/sni_tray_floor.c)
  target_link_libraries(kelvo-sni-tray-floor PRIVATE PkgConfig::KELVO_BENCH_SDBUS)
endif()

# The menu's latency through the UI process (bench/ui-latency runs it).
if(KELVO_DESKTOP)
  add_executable(kelvo_ui_menu_latency bench/ui_menu_latency.cpp)
  target_link_libraries(kelvo_ui_menu_latency PRIVATE kelvo_ui_link X11::X11)
  add_executable(kelvo_ui_menu_floor bench/ui_menu_floor.cpp)
  target_link_libraries(kelvo_ui_menu_floor PRIVATE kelvo_dialog_logic Qt6::Widgets)
  add_dependencies(kelvo_ui_menu_latency kelvo-ui kelvo_ui_menu_floor)
endif()
