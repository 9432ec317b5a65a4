# The alert windows, the log start dialog and the settings dialog as Qt
# Widgets; their logic is kelvo_dialog_logic. Included from the top level
# when KELVO_DESKTOP is on.

find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(X11 REQUIRED)

add_library(kelvo_dialogs STATIC
  platform/qt/form_registry.cpp
  platform/qt/screen_metrics.cpp
  platform/qt/form_window.cpp
  platform/qt/x11_window_hints.cpp
  platform/qt/alert_window.cpp
  platform/qt/frm_start.cpp
  platform/qt/frm_config.cpp
  platform/qt/dialog_forms.cpp
  platform/qt/help_window.cpp
  platform/qt/message_box.cpp
  platform/qt/menu_place.cpp
)
target_link_libraries(kelvo_dialogs PUBLIC kelvo_dialog_logic Qt6::Widgets X11::X11)
target_compile_definitions(kelvo_dialogs PRIVATE QT_NO_CAST_FROM_ASCII)
