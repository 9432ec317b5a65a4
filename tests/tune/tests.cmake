# kelvo-tune: the pairs and their measures against constructed traces, and
# the command as programs and people use it.
add_executable(kelvo_tune_tests ${CMAKE_CURRENT_LIST_DIR}/tune_test.cpp)
target_link_libraries(kelvo_tune_tests PRIVATE kelvo_tune_lib nlohmann_json::nlohmann_json GTest::gtest_main)
gtest_discover_tests(kelvo_tune_tests DISCOVERY_TIMEOUT 30)

add_test(NAME tune_cli COMMAND ${CMAKE_CURRENT_LIST_DIR}/tune_cli_test.sh $<TARGET_FILE:kelvo-tune> ${CMAKE_SOURCE_DIR})
