# The notification-area icons as StatusNotifierItems over sd-bus (libsystemd),
# for the resident program; no Qt.
pkg_check_modules(KELVO_SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
add_library(kelvo_sni STATIC
  platform/desktop/sni_tray.cpp
  platform/desktop/sni_bus_item.cpp
  platform/desktop/sd_bus_loop.cpp
  platform/desktop/sni_pixmaps.cpp
  platform/desktop/sni_menu_layout.cpp
  platform/desktop/sni_host_traits.cpp
)
target_include_directories(kelvo_sni PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelvo_sni PUBLIC kelvo_event_loop kelvo_dialog_logic PkgConfig::KELVO_SYSTEMD)
