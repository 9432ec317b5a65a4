# The tray pictures: the generator that draws them into res/, and the
# committed .ico files built into a library for the tray program.
set(KELVO_PICTURES_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(kelvo_pictures_make STATIC
  ${KELVO_PICTURES_DIR}/picture_rules.cpp
  ${KELVO_PICTURES_DIR}/ico_writer.cpp
  ${KELVO_PICTURES_DIR}/deflate.cpp
  ${KELVO_PICTURES_DIR}/png_writer.cpp
  ${KELVO_PICTURES_DIR}/bitmap_font.cpp
  ${KELVO_PICTURES_DIR}/contact_sheet.cpp
  ${KELVO_PICTURES_DIR}/picture_files.cpp
)
target_link_libraries(kelvo_pictures_make PUBLIC kelvo_engine)

add_executable(kelvo-make-pictures ${KELVO_PICTURES_DIR}/make-pictures.cpp)
target_link_libraries(kelvo-make-pictures PRIVATE kelvo_pictures_make)

# Redraws the committed pictures in the source tree; commit the result.
add_custom_target(kelvo-update-pictures
  COMMAND kelvo-make-pictures ${KELVO_PICTURES_DIR}
  COMMENT "Drawing the tray pictures into ${KELVO_PICTURES_DIR}"
  VERBATIM)

file(GLOB kelvo_picture_icons CONFIGURE_DEPENDS ${KELVO_PICTURES_DIR}/*.ico)
set(kelvo_picture_source ${CMAKE_CURRENT_BINARY_DIR}/generated/picture_data_embedded.cpp)
add_custom_command(
  OUTPUT ${kelvo_picture_source}
  COMMAND ${CMAKE_COMMAND} -DRES_DIR=${KELVO_PICTURES_DIR} -DOUTPUT=${kelvo_picture_source}
          -P ${KELVO_PICTURES_DIR}/embed-pictures.cmake
  DEPENDS ${kelvo_picture_icons} ${KELVO_PICTURES_DIR}/embed-pictures.cmake
  COMMENT "Embedding the tray pictures"
  VERBATIM)

add_library(kelvo_pictures_data STATIC
  ${KELVO_PICTURES_DIR}/picture_data.cpp
  ${kelvo_picture_source}
)
target_link_libraries(kelvo_pictures_data PUBLIC kelvo_engine)
