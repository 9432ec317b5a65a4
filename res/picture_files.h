// Every file the picture generator writes: one .ico per picture handle,
// named after the picture, and the contact sheet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvo {

constexpr const char* kContactSheetName = "contact-sheet.png";

struct PictureFile {
    std::string name;  // "img80_5.ico", ..., "contact-sheet.png"
    std::vector<std::uint8_t> bytes;
};

std::vector<PictureFile> MakePictureFiles();

// Creates dir when missing. Throws std::runtime_error naming the file that
// could not be written.
void WritePictureFiles(const std::filesystem::path& dir);

}  // namespace kelvo
