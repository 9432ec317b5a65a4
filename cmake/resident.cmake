# The resident program with no toolkit: one poll() loop, X11 through xcb,
# StatusNotifierItems over sd-bus, every window in the UI process
# `kelvo-ui`. Built beside the Qt tray program as `kelvo-resident` until it
# takes over the name. Included from desktop.cmake.

pkg_check_modules(KELVO_XCB REQUIRED IMPORTED_TARGET xcb)

add_library(kelvo_resident STATIC
  platform/desktop/x_connection.cpp
  platform/desktop/xembed_tray.cpp
  platform/desktop/x_foreground.cpp
  platform/desktop/icon_art.cpp
  platform/desktop/resident_tray.cpp
  platform/desktop/resident_platform.cpp
  platform/desktop/resident_main_form.cpp
)
target_link_libraries(kelvo_resident PUBLIC
  kelvo_dialog_logic kelvo_engine kelvo_pictures_data kelvo_sysfs_power kelvo_power_reader kelvo_local_clock
  kelvo_sound kelvo_ico_decode kelvo_termination kelvo_single_instance kelvo_sni PkgConfig::KELVO_XCB)
target_compile_definitions(kelvo_resident PRIVATE
  KELVO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  KELVO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  KELVO_VERSION_REVISION=${PROJECT_VERSION_PATCH}
  KELVO_LEGAL_COPYRIGHT="${KELVO_LEGAL_COPYRIGHT}")

add_executable(kelvo-resident platform/desktop/resident_main.cpp)
target_link_libraries(kelvo-resident PRIVATE kelvo_resident kelvo_command_line kelvo_ui_link kelvo_working_set)
# Every symbol bound at start: a first call at rest then walks no library's
# symbol tables, which would map back the pages the trim at rest gave up.
target_link_options(kelvo-resident PRIVATE -Wl,-z,now)
# Its windows' program, built beside it where the resident finds it.
add_dependencies(kelvo-resident kelvo-ui)
add_custom_command(TARGET kelvo-resident POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${CMAKE_CURRENT_SOURCE_DIR}/res/help/KELVO.HLP $<TARGET_FILE_DIR:kelvo-resident>/KELVO.HLP)

# The resident under the name `kelvo` (its settings file follows the name),
# with copies of its windows' program, sounds and help beside it (tests run
# the program from a bind mount of its folder): what the desktop tests of
# `kelvo` run against until it takes over the name.
set(kelvo_staged_dir ${CMAKE_CURRENT_BINARY_DIR}/resident)
set(kelvo_staged_files $<TARGET_FILE:kelvo-ui> ${CMAKE_CURRENT_SOURCE_DIR}/res/help/KELVO.HLP ${kelvo_sound_paths})
add_custom_target(kelvo-resident-staged ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kelvo_staged_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:kelvo-resident> ${kelvo_staged_dir}/kelvo
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${kelvo_staged_files} ${kelvo_staged_dir}
  DEPENDS kelvo-resident kelvo-ui kelvo-sounds
  COMMENT "Staging the resident program as kelvo")
