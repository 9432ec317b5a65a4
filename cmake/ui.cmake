# The windows in a process of their own: the protocol between the resident
# program and its UI process, the resident's side of the link (no Qt), and
# `kelvo-ui` itself (Qt Widgets), installed where only kelvo runs it.
# Included from the top level when KELVO_DESKTOP is on, after dialogs.cmake.

add_library(kelvo_ui_protocol STATIC platform/desktop/ui_protocol.cpp)
target_link_libraries(kelvo_ui_protocol PUBLIC kelvo_engine)

set(KELVO_UI_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kelvo)
add_library(kelvo_ui_link STATIC platform/desktop/ui_link.cpp)
target_link_libraries(kelvo_ui_link PUBLIC kelvo_ui_protocol kelvo_dialog_logic kelvo_event_loop)
target_compile_definitions(kelvo_ui_link PRIVATE
  KELVO_UI_INSTALLED="${CMAKE_INSTALL_PREFIX}/${KELVO_UI_INSTALL_DIR}/kelvo-ui")

add_executable(kelvo-ui platform/qt/ui_main.cpp platform/qt/ui_server.cpp)
target_link_libraries(kelvo-ui PRIVATE kelvo_dialogs kelvo_ui_protocol kelvo_ico_decode kelvo_pictures_data)
target_compile_definitions(kelvo-ui PRIVATE QT_NO_CAST_FROM_ASCII)
install(TARGETS kelvo-ui RUNTIME DESTINATION ${KELVO_UI_INSTALL_DIR})
# Stripped as the programs in bin are, and its libraries in the package's
# Depends.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KELVO_UI_INSTALL_DIR}/kelvo-ui\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()")
kelvo_package_depends_on(kelvo-ui)
