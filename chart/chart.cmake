# kelvo-chart: a log, a trace or kelvo-replay's output drawn with cairo and
# pango (for the Japanese texts) as PNG or SVG.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KELVO_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-svg cairo-png pangocairo fontconfig)
find_package(nlohmann_json 3 REQUIRED)

add_library(kelvo_chart_lib STATIC chart/chart_input.cpp chart/chart_draw.cpp)
target_link_libraries(kelvo_chart_lib PUBLIC kelvo_replay_lib PRIVATE PkgConfig::KELVO_CAIRO nlohmann_json::nlohmann_json)

add_executable(kelvo-chart chart/main.cpp)
target_link_libraries(kelvo-chart PRIVATE kelvo_chart_lib)
target_compile_definitions(kelvo-chart PRIVATE
  KELVO_VERSION="${PROJECT_VERSION}" KELVO_LEGAL_COPYRIGHT="${KELVO_LEGAL_COPYRIGHT}")
kelvo_install_program(kelvo-chart man/kelvo-chart.1)
