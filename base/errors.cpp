/*
 * Builds the user-facing sentences of the Error family. File-layer codes become text through
 * IoMessage, system errors through strerror_r, and the remaining errors use fixed texts or texts
 * built from a path, code or reason. WithFullStop finishes any of these messages for display.
 */
#include "base/errors.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kvl {

namespace {

// All user-facing error texts, in one place.
constexpr const char* kStreamReadError = "Stream read error";
constexpr const char* kBitmapNotValid = "Bitmap image is not valid";
constexpr const char* kOutOfMemoryStream = "Out of memory while expanding memory stream";
constexpr const char* kOutOfSystemResources = "Out of system resources";
constexpr const char* kOutOfMemory = "Out of memory";
constexpr const char* kNotRegularFile = "Not a regular file, and nothing reads from it";
constexpr const char* kLinkedFile =
    "Cannot rewrite the file in place: it has other names (hard links)";

std::string IoMessage(int code) {
  switch (code) {
    case io_code::kFileNotFound: return "File not found";
    case io_code::kPathNotFound: return "Invalid filename";
    case io_code::kTooManyOpenFiles: return "Too many open files";
    case io_code::kAccessDenied: return "File access denied";
    case io_code::kReadBeyondEnd: return "Read beyond end of file";
    case io_code::kDiskFull: return "Disk full";
    case io_code::kInvalidNumericInput: return "Invalid numeric input";
    // Codes without a text of their own read as "I/O error N". This covers 1 (a failed close) and
    // every 1000 + errno value, so EIO (5) arrives here as 1005 and reads "I/O error 1005".
    default: return "I/O error " + std::to_string(code);
  }
}

std::string SystemDescription(int err) {
  // strerror's text is the system's own wording; strerror_r keeps it thread-safe.
  char buffer[256];
  // The returned pointer is used, not buffer: this form of strerror_r may hand back a static text
  // without filling buffer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  return text;
}

}  // namespace

EInOutError::EInOutError(int code) : Error(IoMessage(code)), code_(code) {}

// Every named code is below 1000 and errno values are positive, so the default 1000 + err never
// lands on one. For example, ENOSPC gives 101 "Disk full", and EISDIR counts as access denied.
int IoCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return io_code::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return io_code::kAccessDenied;
    case EMFILE:
    case ENFILE: return io_code::kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return io_code::kDiskFull;
    default: return 1000 + err;
  }
}

EFOpenError::EFOpenError(std::string_view path, int err)
    : EFOpenError(path, SystemDescription(err)) {}

EFOpenError::EFOpenError(std::string_view path, std::string_view reason)
    : Error("Cannot open file \"" + std::string(path) + "\". " + std::string(reason)) {}

EReadError::EReadError() : Error(kStreamReadError) {}

EInvalidGraphic::EInvalidGraphic() : Error(kBitmapNotValid) {}

// The system's description follows the code on a line of its own, after a CRLF.
EOSError::EOSError(int code)
    : Error("System Error.  Code: " + std::to_string(code) + ".\r\n" + SystemDescription(code)),
      code_(code) {}

EJPEG::EJPEG(int code) : Error("JPEG error #" + std::to_string(code)), code_(code) {}
EJPEG::EJPEG(std::string_view reason) : Error("JPEG error: " + std::string(reason)), code_(0) {}

EStreamError::EStreamError() : Error(kOutOfMemoryStream) {}

// An empty description is replaced by the fixed text, so the message is never blank.
EOutOfResources::EOutOfResources(std::string description)
    : Error(description.empty() ? std::string(kOutOfSystemResources) : std::move(description)) {}

EOutOfMemory::EOutOfMemory() : Error(kOutOfMemory) {}

EPictureError::EPictureError(std::string_view kind, std::string_view text)
    : Error(std::string(kind) + " error: " + std::string(text)) {}

EInvalidSlide::EInvalidSlide(std::string reason) : Error(std::move(reason)) {}

ESlideOverPicture::ESlideOverPicture(std::string_view slidePath)
    : Error("Cannot write the slide \"" + std::string(slidePath) +
            "\": it is the picture file itself") {}

ELinkedFile::ELinkedFile() : Error(kLinkedFile) {}

ENotRegularFile::ENotRegularFile() : Error(kNotRegularFile) {}

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  // The comparison is on unsigned char, so a last byte of 0x80 or more counts as above 0x2E and
  // gets a stop. Digits and letters also get one, so "Code: 5" becomes "Code: 5.", while '.', '!',
  // ')' and '"' add nothing.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 0x2E) text += '.';
  return text;
}

}  // namespace kvl
