# The alert windows, the log start dialog and the settings dialog: under Qt's
# offscreen platform, and every window opened for real under Xvfb with
# screenshots.
set(dialogs_tests_dir ${CMAKE_CURRENT_LIST_DIR})

find_package(Qt6 REQUIRED COMPONENTS Test)
add_library(kelvo_dialogs_test_host STATIC ${dialogs_tests_dir}/form_host.cpp)
target_link_libraries(kelvo_dialogs_test_host PUBLIC kelvo_dialogs kelvo_recording Qt6::Test)

foreach(name alert_window frm_start frm_config)
  add_executable(kelvo_${name}_tests ${dialogs_tests_dir}/${name}_test.cpp)
  target_link_libraries(kelvo_${name}_tests PRIVATE kelvo_dialogs_test_host)
  set_target_properties(kelvo_${name}_tests PROPERTIES AUTOMOC ON)
  add_test(NAME dialogs_${name} COMMAND kelvo_${name}_tests)
  set_tests_properties(dialogs_${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()

# Two monitors side by side, the icons on the right-hand one.
add_executable(kelvo_two_monitors_tests ${dialogs_tests_dir}/two_monitors_test.cpp)
target_link_libraries(kelvo_two_monitors_tests PRIVATE kelvo_dialogs_test_host)
set_target_properties(kelvo_two_monitors_tests PROPERTIES AUTOMOC ON)
add_test(NAME dialogs_two_monitors COMMAND kelvo_two_monitors_tests)
set_tests_properties(dialogs_two_monitors PROPERTIES ENVIRONMENT
                     "QT_QPA_PLATFORM=offscreen:configfile=${dialogs_tests_dir}/two-monitors.json")

# The dialogs through the main form's menu, on the desktop platform.
add_executable(kelvo_menu_dialogs_tests ${dialogs_tests_dir}/menu_dialogs_test.cpp)
target_link_libraries(kelvo_menu_dialogs_tests PRIVATE kelvo_dialogs kelvo_qt_test_platform Qt6::Test)
set_target_properties(kelvo_menu_dialogs_tests PROPERTIES AUTOMOC ON)
add_test(NAME dialogs_menu COMMAND kelvo_menu_dialogs_tests)
set_tests_properties(dialogs_menu PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# The windows for real: Xvfb, openbox, the desktop platform, screenshots.
add_executable(kelvo_dialogs_on_screen
  ${dialogs_tests_dir}/dialogs_on_screen.cpp
  ${dialogs_tests_dir}/glyph_check.cpp
  ${dialogs_tests_dir}/x11_probe.cpp)
target_link_libraries(kelvo_dialogs_on_screen PRIVATE kelvo_dialogs kelvo_qt_test_platform X11::X11)
add_test(NAME dialogs_on_screen
         COMMAND sh ${dialogs_tests_dir}/on_screen.sh $<TARGET_FILE:kelvo_dialogs_on_screen>
                 ${CMAKE_CURRENT_BINARY_DIR}/dialog-screens)
set_tests_properties(dialogs_on_screen PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${dialogs_tests_dir}/lsan.supp")
# The same under openbox, which reads the frame hints its own way.
add_test(NAME dialogs_on_screen_openbox
         COMMAND sh ${dialogs_tests_dir}/on_screen.sh $<TARGET_FILE:kelvo_dialogs_on_screen>
                 ${CMAKE_CURRENT_BINARY_DIR}/dialog-screens-openbox openbox)
set_tests_properties(dialogs_on_screen_openbox PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${dialogs_tests_dir}/lsan.supp")

