#pragma once
// What a slide's name is made of, looked up for one picture file.

#include <cstdint>
#include <string>
#include <vector>

namespace kvl {

// The file name up to its last "." (a name without one whole, a leading
// dot its own).
std::string PictureNameOf(const std::string& picture);

// The last name of the picture's folder, "." and ".." resolved against the
// current folder ("/" for the root); empty when the current folder is gone.
std::string PictureFolderOf(const std::string& picture);

// The file's first bytes, as far as a JPEG's EXIF block can reach; none
// when it cannot be read.
std::vector<std::uint8_t> PictureHeadOf(const std::string& picture);

// When the picture was taken, "YYYY-MM-DD HH:MM:SS": its EXIF
// DateTimeOriginal (JPEG files), else its file's modification time in
// local time; empty when neither can be had.
std::string PictureDateTimeOf(const std::string& picture);

}  // namespace kvl
