# Reliability: faults of the log, the settings store and the power-supply
# folder, jumps of the clock, and a 30-day soak of the engine.
include(GoogleTest)
set(reliability_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(kelvo_reliability_tests
  ${reliability_dir}/isolation.cpp
  ${reliability_dir}/log_faults_test.cpp
  ${reliability_dir}/settings_faults_test.cpp
  ${reliability_dir}/power_faults_test.cpp
  ${reliability_dir}/time_test.cpp
)
target_include_directories(kelvo_reliability_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelvo_reliability_tests PRIVATE kelvo_replay_lib kelvo_sysfs_power GTest::gtest_main)
gtest_discover_tests(kelvo_reliability_tests DISCOVERY_TIMEOUT 30)

# 30 days of ticks, each one checked. Labelled so a quick run can leave it out
# (ctest -LE soak).
add_executable(kelvo_soak_test ${reliability_dir}/soak_test.cpp ${reliability_dir}/soak_model.cpp)
target_include_directories(kelvo_soak_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelvo_soak_test PRIVATE kelvo_replay_lib GTest::gtest_main)
gtest_discover_tests(kelvo_soak_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS soak TIMEOUT 600)

# kelvo-replay's input: endless, random or huge, and a log onto the trace.
if(KELVO_SANITIZE)
  set(reliability_sanitized 1)
else()
  set(reliability_sanitized 0)
endif()
add_test(NAME replay_hostile_input
         COMMAND ${reliability_dir}/replay_input_test.sh $<TARGET_FILE:kelvo-replay> ${CMAKE_SOURCE_DIR}
                 ${reliability_sanitized})

# The desktop's own parts: its sound player, its end, its power thread, and
# the real tray program.
if(KELVO_DESKTOP)
  # A sound server that stops answering (the desktop's sound player).
  add_executable(kelvo_stalled_sound_tests ${reliability_dir}/stalled_sound_test.cpp)
  target_include_directories(kelvo_stalled_sound_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(kelvo_stalled_sound_tests PRIVATE kelvo_sound PkgConfig::KELVO_SNDFILE GTest::gtest_main)
  gtest_discover_tests(kelvo_stalled_sound_tests DISCOVERY_TIMEOUT 30)

  # Closing the tray program from outside while its event loop is held up.
  add_executable(kelvo_termination_tests ${reliability_dir}/termination_test.cpp)
  target_link_libraries(kelvo_termination_tests PRIVATE kelvo_termination kelvo_event_loop GTest::gtest_main)
  gtest_discover_tests(kelvo_termination_tests DISCOVERY_TIMEOUT 30)

  # A power reading that takes seconds (the desktop's power worker).
  add_executable(kelvo_slow_power_tests ${reliability_dir}/slow_power_test.cpp)
  target_link_libraries(kelvo_slow_power_tests PRIVATE kelvo_power_worker GTest::gtest_main)
  gtest_discover_tests(kelvo_slow_power_tests DISCOVERY_TIMEOUT 30)
  # The same on the resident's event loop: the watchdog serves the loop.
  add_executable(kelvo_power_reader_tests ${reliability_dir}/power_reader_test.cpp)
  target_link_libraries(kelvo_power_reader_tests PRIVATE kelvo_power_reader GTest::gtest_main)
  gtest_discover_tests(kelvo_power_reader_tests DISCOVERY_TIMEOUT 30)

  # The real tray program with a sound server that stops answering: tick gaps
  # and the time from SIGTERM to the end, on a real tray.
  find_program(KELVO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT KELVO_SYSTEM_PYTHON)
    find_program(KELVO_SYSTEM_PYTHON python3 REQUIRED)
  endif()
  add_test(NAME stalled_sound_desktop
           COMMAND ${KELVO_SYSTEM_PYTHON} ${reliability_dir}/stalled_sound_desktop.py --kelvo $<TARGET_FILE:kelvo>
                   --report ${CMAKE_CURRENT_BINARY_DIR}/stalled_sound_desktop.md)
  add_test(NAME stalled_sound_status_notifier
           COMMAND ${KELVO_SYSTEM_PYTHON} ${reliability_dir}/stalled_sound_desktop.py --kelvo $<TARGET_FILE:kelvo>
                   --host sni --report ${CMAKE_CURRENT_BINARY_DIR}/stalled_sound_status_notifier.md)
  set_tests_properties(stalled_sound_desktop stalled_sound_status_notifier PROPERTIES
                       SKIP_RETURN_CODE 77 TIMEOUT 120)

  # The real tray program with a power-supply attribute that takes seconds to
  # read: the fake folder served by a FUSE file system of our own.
  pkg_check_modules(KELVO_FUSE3 REQUIRED IMPORTED_TARGET fuse3)
  add_executable(slow_power_fs ${reliability_dir}/slow_power_fs.c)
  target_link_libraries(slow_power_fs PRIVATE PkgConfig::KELVO_FUSE3)
  add_test(NAME slow_power_desktop
           COMMAND ${KELVO_SYSTEM_PYTHON} ${reliability_dir}/slow_power_desktop.py --kelvo $<TARGET_FILE:kelvo>
                   --fs $<TARGET_FILE:slow_power_fs> --report ${CMAKE_CURRENT_BINARY_DIR}/slow_power_desktop.md)
  set_tests_properties(slow_power_desktop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
