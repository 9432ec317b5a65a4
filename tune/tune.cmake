# kelvo-tune: every Step and Count the settings dialog offers, replayed over
# a trace through kelvo-replay's engine and held against the trace's truth.
find_package(nlohmann_json 3 REQUIRED)

add_library(kelvo_tune_lib STATIC tune/tune.cpp tune/tune_format.cpp)
target_link_libraries(kelvo_tune_lib PUBLIC kelvo_replay_lib PRIVATE nlohmann_json::nlohmann_json)

add_executable(kelvo-tune tune/main.cpp)
target_link_libraries(kelvo-tune PRIVATE kelvo_tune_lib)
target_compile_definitions(kelvo-tune PRIVATE
  KELVO_VERSION="${PROJECT_VERSION}" KELVO_LEGAL_COPYRIGHT="${KELVO_LEGAL_COPYRIGHT}")
kelvo_install_program(kelvo-tune man/kelvo-tune.1)
