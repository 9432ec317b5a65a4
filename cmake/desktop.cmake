# The desktop side: the Qt-free services (sysfs, PulseAudio, signals, the
# one-per-display lock), the tray program `kelvo` (cmake/resident.cmake)
# and its windows' program `kelvo-ui` (cmake/ui.cmake), plus their install
# files. Included from the top level when KELVO_DESKTOP is on.

find_package(PkgConfig REQUIRED)
pkg_check_modules(KELVO_PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(KELVO_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(X11 REQUIRED)

# Synchronous sound by name; no Qt. It opens libpulse and libsndfile
# at the first sound (dlopen), so only their headers are used here.
add_library(kelvo_sound STATIC platform/linux/sound_player.cpp platform/linux/data_files.cpp)
target_include_directories(kelvo_sound PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(kelvo_sound PRIVATE
  $<TARGET_PROPERTY:PkgConfig::KELVO_PULSE,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:PkgConfig::KELVO_SNDFILE,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(kelvo_sound PUBLIC ${CMAKE_DL_LIBS})
# Links the two libraries, for the package's Depends only.
add_executable(kelvo-sound-libraries tools/sound_libraries_probe.cpp)
target_link_libraries(kelvo-sound-libraries PRIVATE PkgConfig::KELVO_PULSE PkgConfig::KELVO_SNDFILE)
kelvo_package_depends_on(kelvo-sound-libraries)

# The power status on a thread of its own, with a deadline; no Qt.
add_library(kelvo_power_worker STATIC platform/linux/power_worker.cpp)
target_include_directories(kelvo_power_worker PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The end on a signal, the one-per-display lock and the command line; no Qt.
add_library(kelvo_termination STATIC platform/desktop/termination.cpp)
target_include_directories(kelvo_termination PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelvo_termination PUBLIC Threads::Threads)
add_library(kelvo_single_instance STATIC platform/linux/single_instance.cpp)
target_include_directories(kelvo_single_instance PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
add_library(kelvo_command_line STATIC platform/desktop/command_line.cpp)
target_compile_definitions(kelvo_command_line PRIVATE
  KELVO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  KELVO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  KELVO_VERSION_REVISION=${PROJECT_VERSION_PATCH}
  KELVO_LEGAL_COPYRIGHT="${KELVO_LEGAL_COPYRIGHT}")
target_include_directories(kelvo_command_line PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# Icon files to pixels; no Qt.
add_library(kelvo_ico_decode STATIC platform/linux/ico_decode.cpp)
target_include_directories(kelvo_ico_decode PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

include(cmake/sni.cmake)

# The pictures as Qt images and icons, for the application icon's files.
add_library(kelvo_tray_pictures STATIC platform/desktop/tray_pictures.cpp)
target_link_libraries(kelvo_tray_pictures PUBLIC kelvo_pictures_data kelvo_ico_decode Qt6::Widgets)
target_compile_definitions(kelvo_tray_pictures PRIVATE QT_NO_CAST_FROM_ASCII)

# The Qt test platform: the Qt forms hosted in-process, for the tests that
# drive the dialogs as a person would. Nothing installed links it.
if(KELVO_TESTS)
  add_library(kelvo_qt_test_platform STATIC
    platform/desktop/desktop_platform.cpp
    platform/desktop/tray_area.cpp
    platform/desktop/x11_foreground.cpp
    platform/desktop/frm_kelvo.cpp
    platform/desktop/desktop_forms.cpp
  )
  target_link_libraries(kelvo_qt_test_platform PUBLIC
    kelvo_termination kelvo_single_instance kelvo_engine kelvo_tray_pictures kelvo_sysfs_power kelvo_power_worker
    kelvo_local_clock kelvo_sound kelvo_dialogs Qt6::Widgets X11::X11)
  target_compile_definitions(kelvo_qt_test_platform PRIVATE
    KELVO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    KELVO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    KELVO_VERSION_REVISION=${PROJECT_VERSION_PATCH}
    KELVO_LEGAL_COPYRIGHT="${KELVO_LEGAL_COPYRIGHT}"
    # Strings built from bytes, not QString literals, keep the encoding explicit.
    QT_NO_CAST_FROM_ASCII)
endif()

# The application icon for menus and launchers, in the icon theme's sizes.
add_executable(kelvo-icon-png tools/icon_png_tool.cpp)
target_link_libraries(kelvo-icon-png PRIVATE kelvo_tray_pictures)
set(kelvo_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons/hicolor)
add_custom_command(OUTPUT ${kelvo_icon_dir}/16x16/apps/kelvo.png
  COMMAND kelvo-icon-png ${kelvo_icon_dir}
  DEPENDS kelvo-icon-png
  COMMENT "Drawing the application icon")
add_custom_target(kelvo-icons ALL DEPENDS ${kelvo_icon_dir}/16x16/apps/kelvo.png)

# The sounds, made at build time and placed beside the program, where a
# run from the build folder finds them. Their names are the ones the
# warnings table gives.
add_executable(kelvo-make-sounds tools/make_sounds.cpp)
target_include_directories(kelvo-make-sounds PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvo-make-sounds PRIVATE PkgConfig::KELVO_SNDFILE)
set(kelvo_warning_table ${CMAKE_SOURCE_DIR}/warn/warning_table.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kelvo_warning_table})
file(STRINGS ${kelvo_warning_table} kelvo_sound_lines REGEX "\"[A-Z0-9_]+\\.WAV\"")
string(REGEX MATCHALL "[A-Z0-9_]+\\.WAV" kelvo_sound_files "${kelvo_sound_lines}")
list(REMOVE_DUPLICATES kelvo_sound_files)
if(NOT kelvo_sound_files)
  message(FATAL_ERROR "no sound file names in ${kelvo_warning_table}")
endif()
# The list as the build read it, for scripts/windows-package to hold its own against.
list(JOIN kelvo_sound_files "\n" kelvo_sound_list)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sound-files.txt "${kelvo_sound_list}\n")
list(TRANSFORM kelvo_sound_files PREPEND ${CMAKE_CURRENT_BINARY_DIR}/ OUTPUT_VARIABLE kelvo_sound_paths)
add_custom_command(OUTPUT ${kelvo_sound_paths}
  COMMAND kelvo-make-sounds ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS kelvo-make-sounds
  COMMENT "Making the warning and power sounds")
add_custom_target(kelvo-sounds ALL DEPENDS ${kelvo_sound_paths})

include(cmake/resident.cmake)
kelvo_install_program(kelvo man/kelvo.1)
install(FILES res/help/KELVO.HLP ${kelvo_sound_paths} DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvo)
install(FILES res/desktop/kelvo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Started with the desktop session (read from $XDG_CONFIG_DIRS/autostart;
# with the /usr prefix that is /etc/xdg/autostart). Its own file, so the
# session keys stay out of the menu entry; the same name, so that a user's
# ~/.config/autostart/kelvo.desktop overrides it.
install(FILES res/desktop/kelvo-autostart.desktop DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart
        RENAME kelvo.desktop)
install(DIRECTORY ${kelvo_icon_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
