# The alert windows, the log start dialog and the settings dialog. Their
# logic (placement, log commands, option table) needs no desktop and is a
# library of its own; the windows are Qt Widgets. Included from the top level
# when KELVO_DESKTOP is on.

add_library(kelvo_dialog_logic STATIC
  platform/form_geometry.cpp
  warn/alert_placement.cpp
  log/log_commands.cpp
  settings/config_options.cpp
)
target_link_libraries(kelvo_dialog_logic PUBLIC kelvo_engine)

find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(X11 REQUIRED)

add_library(kelvo_dialogs STATIC
  platform/form_window.cpp
  platform/x11_window_hints.cpp
  warn/alert_window.cpp
  log/frm_start.cpp
  settings/frm_config.cpp
  tray/dialog_forms.cpp
)
target_link_libraries(kelvo_dialogs PUBLIC kelvo_dialog_logic Qt6::Widgets X11::X11)
target_compile_definitions(kelvo_dialogs PRIVATE QT_NO_CAST_FROM_ASCII)
