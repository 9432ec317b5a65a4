# The dialogs' logic (placement, log commands, option table) and what
# must hold of the forms' tables: no desktop.
include(GoogleTest)
add_executable(kelvo_dialog_logic_tests ${CMAKE_CURRENT_LIST_DIR}/dialog_logic_test.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/form_tables_test.cpp)
target_link_libraries(kelvo_dialog_logic_tests PRIVATE kelvo_dialog_logic kelvo_recording GTest::gtest_main)
gtest_discover_tests(kelvo_dialog_logic_tests DISCOVERY_TIMEOUT 30)
