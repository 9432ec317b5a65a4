# kelvo.exe: the Win32 platform (no Qt), the hidden main form and the
# dialogs on the Win32 API, the resources (icon, version, manifest).
# Included from the top level when building for Windows.
enable_language(RC)

set(KELVO_LEGAL_COPYRIGHT "Copyright (C) Kelvo developers"
    CACHE STRING "The legal notice shown on the second line of the About message")

add_library(kelvo_win32 STATIC
  platform/win32/win32_form.cpp
  platform/win32/win32_platform.cpp
  platform/win32/icon_cache.cpp
  platform/win32/sound.cpp
  platform/win32/help_viewer.cpp
  platform/win32/frm_kelvo.cpp
  platform/win32/message_box.cpp
  platform/win32/single_instance.cpp
  platform/win32/alert_window.cpp
  platform/win32/frm_start.cpp
  platform/win32/frm_config.cpp
  platform/win32/win32_forms.cpp
)
target_link_libraries(kelvo_win32 PUBLIC kelvo_dialog_logic kelvo_pictures_data
  user32 gdi32 shell32 winmm version comctl32)
# The engine's names come before windows.h's macros; no min/max macros.
target_compile_definitions(kelvo_win32 PUBLIC NOMINMAX UNICODE _UNICODE)

set(KELVO_ICON ${CMAKE_CURRENT_SOURCE_DIR}/res/kelvo.ico)
set(KELVO_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/res/win32/kelvo.manifest)
configure_file(res/win32/kelvo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/kelvo.rc @ONLY)

add_executable(kelvo WIN32 platform/win32/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/kelvo.rc)
target_link_libraries(kelvo PRIVATE kelvo_win32)
# The help document beside the program, where it looks for it.
add_custom_command(TARGET kelvo POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${CMAKE_CURRENT_SOURCE_DIR}/res/help/KELVO.HLP $<TARGET_FILE_DIR:kelvo>/KELVO.HLP)

# The package's README.txt (scripts/windows-package puts it in the zip).
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/docs/windows-readme.txt
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/README.txt -P ${CMAKE_CURRENT_SOURCE_DIR}/res/win32/readme.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/windows-readme.txt ${CMAKE_CURRENT_SOURCE_DIR}/res/win32/readme.cmake
  VERBATIM)
add_custom_target(kelvo_readme ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
