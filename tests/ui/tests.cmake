# The resident's link to its UI process: the protocol's frames, and the
# link with the real kelvo-ui (offscreen) and with stand-ins that misbehave.
include(GoogleTest)
set(ui_tests_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(kelvo_ui_protocol_tests ${ui_tests_dir}/ui_protocol_test.cpp)
target_link_libraries(kelvo_ui_protocol_tests PRIVATE kelvo_ui_protocol GTest::gtest_main)
target_compile_definitions(kelvo_ui_protocol_tests PRIVATE KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(kelvo_ui_protocol_tests DISCOVERY_TIMEOUT 30)

add_executable(kelvo_ui_link_tests ${ui_tests_dir}/ui_link_test.cpp)
target_link_libraries(kelvo_ui_link_tests PRIVATE kelvo_ui_link kelvo_recording GTest::gtest_main)
target_compile_definitions(kelvo_ui_link_tests PRIVATE
  KELVO_UI_PROGRAM="$<TARGET_FILE:kelvo-ui>"
  KELVO_SCRIPTED_PEER="${ui_tests_dir}/scripted_peer.py")
add_dependencies(kelvo_ui_link_tests kelvo-ui)
gtest_discover_tests(kelvo_ui_link_tests DISCOVERY_TIMEOUT 30
                     PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)

# The same for real: an X display with a window manager, xdotool's keys.
add_executable(kelvo_ui_on_screen_tests ${ui_tests_dir}/ui_on_screen_test.cpp)
target_link_libraries(kelvo_ui_on_screen_tests PRIVATE kelvo_ui_link kelvo_recording GTest::gtest_main)
target_compile_definitions(kelvo_ui_on_screen_tests PRIVATE KELVO_UI_PROGRAM="$<TARGET_FILE:kelvo-ui>")
add_dependencies(kelvo_ui_on_screen_tests kelvo-ui)
add_test(NAME ui_on_screen
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/dialogs/on_screen.sh $<TARGET_FILE:kelvo_ui_on_screen_tests>
                 ${CMAKE_CURRENT_BINARY_DIR}/ui-screens)
set_tests_properties(ui_on_screen PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
add_test(NAME ui_on_screen_openbox
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/dialogs/on_screen.sh $<TARGET_FILE:kelvo_ui_on_screen_tests>
                 ${CMAKE_CURRENT_BINARY_DIR}/ui-screens-openbox openbox)
set_tests_properties(ui_on_screen_openbox PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# The real kelvo's windows with kelvo-ui killed under them.
add_test(NAME ui_resident_windows
         COMMAND ${KELVO_SYSTEM_PYTHON} ${ui_tests_dir}/resident_windows_e2e.py
                 --kelvo $<TARGET_FILE:kelvo>
                 --report ${CMAKE_CURRENT_BINARY_DIR}/ui_resident_windows.md)
set_tests_properties(ui_resident_windows PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# A press on the real tray icon while a message box is up brings the box
# back, minimised or covered, instead of opening the menu.
add_test(NAME ui_message_box_press
         COMMAND ${KELVO_SYSTEM_PYTHON} ${ui_tests_dir}/message_box_press_e2e.py
                 --kelvo $<TARGET_FILE:kelvo>
                 --report ${CMAKE_CURRENT_BINARY_DIR}/ui_message_box_press.md)
set_tests_properties(ui_message_box_press PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# The same where the tray host draws the exported menu: the host opening it
# brings the box to the front, and its items do nothing while the box is up.
add_test(NAME ui_message_box_host_menu
         COMMAND ${KELVO_SYSTEM_PYTHON} ${ui_tests_dir}/message_box_menu_e2e.py
                 --kelvo $<TARGET_FILE:kelvo>
                 --report ${CMAKE_CURRENT_BINARY_DIR}/ui_message_box_host_menu.md)
set_tests_properties(ui_message_box_host_menu PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
# And in the real GNOME Shell, whose AppIndicator extension draws that menu.
add_test(NAME ui_message_box_gnome
         COMMAND ${KELVO_SYSTEM_PYTHON} ${ui_tests_dir}/message_box_gnome_e2e.py
                 --kelvo $<TARGET_FILE:kelvo> --res ${CMAKE_SOURCE_DIR}/res
                 --report ${CMAKE_CURRENT_BINARY_DIR}/ui_message_box_gnome.md)
set_tests_properties(ui_message_box_gnome PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
