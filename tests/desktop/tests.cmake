# Tests of the desktop side: the Qt-free readers and players, kelvo's
# platform and main form, the Qt test platform under Qt's offscreen
# platform, and the real `kelvo` under Xvfb with real trays.
include(GoogleTest)
set(desktop_tests_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(kelvo_desktop_tests
  ${desktop_tests_dir}/sysfs_power_test.cpp
  ${desktop_tests_dir}/sound_player_test.cpp
  ${desktop_tests_dir}/ico_decode_test.cpp
  ${desktop_tests_dir}/event_loop_test.cpp
  ${desktop_tests_dir}/working_set_test.cpp
)
# libsndfile for the test's own sound files (kelvo_sound opens it at run time).
target_link_libraries(kelvo_desktop_tests PRIVATE
  kelvo_sysfs_power kelvo_sound kelvo_ico_decode kelvo_event_loop kelvo_pictures_data kelvo_pictures_make
  kelvo_working_set
  PkgConfig::KELVO_SNDFILE GTest::gtest_main)
target_compile_definitions(kelvo_desktop_tests PRIVATE
  KELVO_MAKE_SOUNDS="$<TARGET_FILE:kelvo-make-sounds>"
  KELVO_POWER_FIXTURES="${desktop_tests_dir}/power_supply")
add_dependencies(kelvo_desktop_tests kelvo-make-sounds)
gtest_discover_tests(kelvo_desktop_tests DISCOVERY_TIMEOUT 30)

find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(kelvo_desktop_qt_tests ${desktop_tests_dir}/desktop_platform_test.cpp)
target_link_libraries(kelvo_desktop_qt_tests PRIVATE kelvo_qt_test_platform Qt6::Test)
set_target_properties(kelvo_desktop_qt_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(kelvo_desktop_qt_tests PRIVATE KELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME desktop_qt COMMAND kelvo_desktop_qt_tests -platform offscreen)

add_executable(kelvo_foreground_tests ${desktop_tests_dir}/foreground_test.cpp)
target_link_libraries(kelvo_foreground_tests PRIVATE kelvo_qt_test_platform Qt6::Test X11::X11)
set_target_properties(kelvo_foreground_tests PROPERTIES AUTOMOC ON)

# Debian's own Python: the StatusNotifierItem run needs its python3-dbus.
find_program(KELVO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KELVO_SYSTEM_PYTHON)
  find_program(KELVO_SYSTEM_PYTHON python3 REQUIRED)
endif()
add_test(NAME desktop_end_to_end
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/end_to_end.py
                 --kelvo $<TARGET_FILE:kelvo> --res ${CMAKE_SOURCE_DIR}/res
                 --report ${CMAKE_CURRENT_BINARY_DIR}/desktop_end_to_end.md)
add_test(NAME desktop_status_notifier
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/sni_end_to_end.py
                 --kelvo $<TARGET_FILE:kelvo> --res ${CMAKE_SOURCE_DIR}/res
                 --report ${CMAKE_CURRENT_BINARY_DIR}/desktop_status_notifier.md)
# One test per tray host, so they run side by side; the hosts are listed
# in host_matrix.py.
execute_process(COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/host_matrix.py --list
                OUTPUT_VARIABLE kelvo_tray_hosts OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${desktop_tests_dir}/host_matrix.py)
string(REPLACE "\n" ";" kelvo_tray_hosts "${kelvo_tray_hosts}")
set(kelvo_tray_host_tests)
foreach(host IN LISTS kelvo_tray_hosts)
  add_test(NAME desktop_host_${host}
           COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/host_matrix.py --host ${host}
                   --kelvo $<TARGET_FILE:kelvo> --res ${CMAKE_SOURCE_DIR}/res
                   --report ${CMAKE_CURRENT_BINARY_DIR}/desktop_hosts/${host}.md
                   --shots ${CMAKE_CURRENT_BINARY_DIR}/host-shots)
  list(APPEND kelvo_tray_host_tests desktop_host_${host})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/desktop_hosts)
add_test(NAME desktop_sway
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/sway_host.py
                 --kelvo $<TARGET_FILE:kelvo> --res ${CMAKE_SOURCE_DIR}/res
                 --report ${CMAKE_CURRENT_BINARY_DIR}/desktop_sway.md
                 --shots ${CMAKE_CURRENT_BINARY_DIR}/host-shots)
add_test(NAME desktop_foreground
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/on_desktop.py
                 -- $<TARGET_FILE:kelvo_foreground_tests>)
# The same calls as kelvo makes them, over xcb.
add_executable(kelvo_resident_foreground_tests ${desktop_tests_dir}/resident_foreground_test.cpp)
target_link_libraries(kelvo_resident_foreground_tests PRIVATE kelvo_resident GTest::gtest_main)
add_test(NAME desktop_resident_foreground
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/on_desktop.py
                 -- $<TARGET_FILE:kelvo_resident_foreground_tests>)
set_tests_properties(desktop_end_to_end desktop_status_notifier desktop_foreground desktop_resident_foreground ${kelvo_tray_host_tests} desktop_sway PROPERTIES
                     SKIP_RETURN_CODE 77 TIMEOUT 180)
set_tests_properties(desktop_qt desktop_foreground PROPERTIES
                     ENVIRONMENT "LSAN_OPTIONS=suppressions=${desktop_tests_dir}/lsan.supp")

# The command line: --help and --version before any window, others refused.
add_test(NAME desktop_command_line
         COMMAND sh -c "\"$1\" --help | grep -q -- '^  --version ' && \"$1\" --version | grep -q '^kelvo [0-9]' && ! \"$1\" --bogus 2>/dev/null && ! \"$1\" stray 2>/dev/null"
                 sh $<TARGET_FILE:kelvo>)

# The package's Depends on the sound libraries: the probe links every
# library the sound player opens by name.
add_test(NAME package_sound_libraries
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/sound_libraries_test.sh
                 $<TARGET_FILE:kelvo-sound-libraries> ${PROJECT_SOURCE_DIR}/platform/linux/sound_player.cpp)
set_tests_properties(package_sound_libraries PROPERTIES LABELS package)

# The StatusNotifierItem tray without a toolkit: its pure parts, and a probe
# that shows two icons through it for the end-to-end runs.
add_executable(kelvo_sni_tests ${desktop_tests_dir}/sni_tray_test.cpp)
target_link_libraries(kelvo_sni_tests PRIVATE kelvo_sni GTest::gtest_main)
gtest_discover_tests(kelvo_sni_tests DISCOVERY_TIMEOUT 30)
add_executable(kelvo-sni-tray-probe ${desktop_tests_dir}/sni_tray_probe.cpp)
target_link_libraries(kelvo-sni-tray-probe PRIVATE kelvo_sni kelvo_ico_decode kelvo_pictures_data)
add_test(NAME desktop_sni_tray
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/sni_tray_end_to_end.py
                 --probe $<TARGET_FILE:kelvo-sni-tray-probe>
                 --header ${CMAKE_SOURCE_DIR}/tray/main_form_logic.h)
set_tests_properties(desktop_sni_tray PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# kelvo's platform and main form with no display and no tray host, its
# windows' process stood in for by a recorder.
add_executable(kelvo_resident_platform_tests ${desktop_tests_dir}/resident_platform_test.cpp)
target_link_libraries(kelvo_resident_platform_tests PRIVATE kelvo_resident kelvo_ui_link GTest::gtest)
gtest_discover_tests(kelvo_resident_platform_tests DISCOVERY_TIMEOUT 30)
# Where the menu opens for a press, from what is known at it.
add_executable(kelvo_press_anchor_tests ${desktop_tests_dir}/press_anchor_test.cpp)
target_link_libraries(kelvo_press_anchor_tests PRIVATE kelvo_resident GTest::gtest_main)
gtest_discover_tests(kelvo_press_anchor_tests DISCOVERY_TIMEOUT 30)

# kelvo links no toolkit, and without a display that opens it says so and
# exits 1.
add_test(NAME resident_links_no_toolkit
         COMMAND sh -c "readelf -d \"$1\" | grep -q 'NEEDED.*libxcb' && ! readelf -d \"$1\" | grep -E 'NEEDED.*(Qt|gtk|gdk|glib)'"
                 sh $<TARGET_FILE:kelvo>)
add_test(NAME resident_without_display
         COMMAND sh -c "env -u DISPLAY -u WAYLAND_DISPLAY \"$1\" 2>&1 >/dev/null | grep -q 'no display'; a=$?; env -u DISPLAY -u WAYLAND_DISPLAY \"$1\" >/dev/null 2>&1; b=$?; env -u WAYLAND_DISPLAY DISPLAY=:4711 \"$1\" 2>&1 >/dev/null | grep -q 'cannot open the X display :4711'; c=$?; env -u WAYLAND_DISPLAY DISPLAY=:4711 \"$1\" >/dev/null 2>&1; d=$?; [ $a = 0 ] && [ $b = 1 ] && [ $c = 0 ] && [ $d = 1 ]"
                 sh $<TARGET_FILE:kelvo>)
add_test(NAME resident_end_to_end
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/resident_end_to_end.py
                 --kelvo $<TARGET_FILE:kelvo> --res ${CMAKE_SOURCE_DIR}/res
                 --report ${CMAKE_CURRENT_BINARY_DIR}/resident_end_to_end.md)
set_tests_properties(resident_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
# An XEmbed tray that drops the dock requests of its first seconds: kelvo
# asks again until both icons are in it.
add_test(NAME desktop_slow_tray
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/slow_tray.py --kelvo $<TARGET_FILE:kelvo>
                 --res ${CMAKE_SOURCE_DIR}/res)
set_tests_properties(desktop_slow_tray PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
# A watcher that holds its name and never answers: kelvo's icons
# reach the real trayer, then the StatusNotifierItem host once one answers.
add_test(NAME resident_hung_watcher
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/resident_hung_watcher.py
                 --kelvo $<TARGET_FILE:kelvo> --res ${CMAKE_SOURCE_DIR}/res
                 --report ${CMAKE_CURRENT_BINARY_DIR}/resident_hung_watcher.md)
set_tests_properties(resident_hung_watcher PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
# The StatusNotifierItem tray in the real GNOME Shell with its AppIndicator
# extension: the pictures, their order, the shell's menu on every press,
# a choice, two shell restarts.
add_test(NAME desktop_sni_gnome
         COMMAND ${KELVO_SYSTEM_PYTHON} ${desktop_tests_dir}/sni_gnome.py
                 --probe $<TARGET_FILE:kelvo-sni-tray-probe> --res ${CMAKE_SOURCE_DIR}/res
                 --report ${CMAKE_CURRENT_BINARY_DIR}/desktop_sni_gnome.md)
set_tests_properties(desktop_sni_gnome PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
