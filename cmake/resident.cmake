# The tray program `kelvo`, with no toolkit: one poll() loop, X11 through
# xcb, StatusNotifierItems over sd-bus, every window in the UI process
# `kelvo-ui`. Included from desktop.cmake.

pkg_check_modules(KELVO_XCB REQUIRED IMPORTED_TARGET xcb)

add_library(kelvo_resident STATIC
  platform/desktop/x_connection.cpp
  platform/desktop/xembed_tray.cpp
  platform/desktop/x_foreground.cpp
  platform/desktop/icon_art.cpp
  platform/desktop/resident_tray.cpp
  platform/desktop/resident_platform.cpp
  platform/desktop/press_anchor.cpp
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

add_executable(kelvo platform/desktop/resident_main.cpp)
target_link_libraries(kelvo PRIVATE kelvo_resident kelvo_command_line kelvo_ui_link kelvo_working_set)
# Every symbol bound at start: a first call at rest then walks no library's
# symbol tables, which would map back the pages the trim at rest gave up.
target_link_options(kelvo PRIVATE -Wl,-z,now)
# Its windows' program is built beside it, where kelvo finds it, and so is
# the help document, so a run from the build folder finds both like an
# installed one.
add_dependencies(kelvo kelvo-ui)
add_custom_command(TARGET kelvo POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${CMAKE_CURRENT_SOURCE_DIR}/res/help/KELVO.HLP $<TARGET_FILE_DIR:kelvo>/KELVO.HLP)
