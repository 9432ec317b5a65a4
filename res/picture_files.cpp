/*
 * Draws and encodes each picture into memory, then stores the results on disk one by one. All the
 * encoding ends before the first file is opened, so an exception from drawing leaves no new file
 * behind. A failed write stops the loop, and the files already renamed into place stay.
 */
#include "res/picture_files.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/pictures.h"
#include "res/contact_sheet.h"
#include "res/ico_writer.h"
#include "res/picture_rules.h"

namespace kelvo {

std::vector<PictureFile> MakePictureFiles() {
    std::vector<PictureFile> files;
    // Handles start at 1, so kPictureCount is also the last handle drawn.
    for (HICON handle = 1; handle <= static_cast<HICON>(kPictureCount); ++handle)
        files.push_back({std::string(PictureName(handle)) + ".ico", EncodeIco(DrawPicture(handle))});
    files.push_back({kContactSheetName, EncodePng(DrawContactSheet())});
    return files;
}

void WritePictureFiles(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw std::runtime_error("cannot create " + dir.string() + ": " + error.message());

    for (const PictureFile& file : MakePictureFiles()) {
        // Through a side file, so a failed write never leaves half a picture.
        const std::filesystem::path path = dir / file.name;
        std::filesystem::path part = path;
        part += ".part";
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        // Closing flushes the buffered bytes, so a late write error shows in the stream before the
        // rename is tried.
        out.close();
        if (out) std::filesystem::rename(part, path, error);
        if (!out || error) {
            std::filesystem::remove(part, error);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
}

}  // namespace kelvo
