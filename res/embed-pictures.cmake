# Writes OUTPUT, a C++ source holding the bytes of every ${RES_DIR}/*.ico and
# PictureIcoBytesNamed() to find them, so the tray program needs no files
# beside it. Run as: cmake -DRES_DIR=... -DOUTPUT=... -P embed-pictures.cmake
if(NOT RES_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "embed-pictures.cmake needs -DRES_DIR=<dir> and -DOUTPUT=<file>")
endif()

file(GLOB icons LIST_DIRECTORIES false "${RES_DIR}/*.ico")
list(SORT icons)
if(NOT icons)
  message(FATAL_ERROR "no .ico files in ${RES_DIR}")
endif()

# CMake regular expressions have no {n}: spell out sixteen bytes a line.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 sixteen_bytes)
set(arrays "")
set(entries "")
foreach(icon IN LISTS icons)
  get_filename_component(name "${icon}" NAME_WE)
  if(NOT name MATCHES "^[A-Za-z0-9_]+$")
    message(FATAL_ERROR "${icon}: a picture name takes only letters, digits and _")
  endif()
  file(READ "${icon}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char ${name}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND entries "    {\"${name}\", ${name}},\n")
endforeach()

set(source "// Generated from the .ico files of res/ by res/embed-pictures.cmake.

#include \"res/picture_data.h\"

namespace kelvo {

namespace {

${arrays}struct EmbeddedPicture {
    std::string_view name;
    std::span<const unsigned char> bytes;
};

const EmbeddedPicture kEmbedded[] = {
${entries}};

}  // namespace

std::span<const unsigned char> PictureIcoBytesNamed(std::string_view name) {
    for (const EmbeddedPicture& picture : kEmbedded)
        if (picture.name == name) return picture.bytes;
    return {};
}

}  // namespace kelvo
")

file(WRITE "${OUTPUT}" "${source}")
