#pragma once
// The one family of errors the converter raises. Every error carries the
// sentence the user sees; the texts themselves live in errors.cpp.

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace kvl {

class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A failed file operation while a slide is written. The message follows
// from the code: 2 "File not found", 3 "Invalid filename", 4 "Too many open
// files", 5 "File access denied", 100 "Read beyond end of file",
// 101 "Disk full", anything else "I/O error %d".
class EInOutError : public Error {
 public:
  explicit EInOutError(int code);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// Codes the file layer reports, in the numbering slides' users know.
namespace io_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;  // shown as "Invalid filename"
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kInvalidNumericInput = 106;
inline constexpr int kCloseFailed = 1;
}  // namespace io_code

// Maps an errno value met while creating, writing or renaming a slide onto
// the code above that means the same thing. Errors with no such meaning get
// 1000 + errno, which collides with none of them.
int IoCodeFromErrno(int err);

// "Cannot open file "%s". %s", with the system's description of `err`.
class EFOpenError : public Error {
 public:
  EFOpenError(std::string_view path, int err);
  // The same sentence with a reason of our own in place of the system's.
  EFOpenError(std::string_view path, std::string_view reason);
};

// "Stream read error": the file ends inside a part it cannot do without.
class EReadError : public Error {
 public:
  EReadError();
};

// "Bitmap image is not valid".
class EInvalidGraphic : public Error {
 public:
  EInvalidGraphic();
};

// "System Error.  Code: %d.\r\n%s" with the system's description of `code`.
class EOSError : public Error {
 public:
  explicit EOSError(int code);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// "JPEG error #%d" with libjpeg's message code, or "JPEG error: %s" for a
// refusal of our own that the library has no code for (`code` is then 0).
class EJPEG : public Error {
 public:
  explicit EJPEG(int code);
  explicit EJPEG(std::string_view reason);
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// "Out of memory while expanding memory stream": a file too large to copy
// into memory.
class EStreamError : public Error {
 public:
  EStreamError();
};

// The decoded picture's storage could not be made: the system's description,
// or "Out of system resources" when there is none.
class EOutOfResources : public Error {
 public:
  explicit EOutOfResources(std::string description = {});
};

// "Out of memory": the JPEG decoder ran out of its memory budget.
class EOutOfMemory : public Error {
 public:
  EOutOfMemory();
};

// A picture of a kind read through its own library (PNG, GIF, WebP, TIFF,
// HEIF) that the library, or our limits, refused: "PNG error: <text>", with
// the library's own text.
class EPictureError : public Error {
 public:
  EPictureError(std::string_view kind, std::string_view text);
};

// A slide file that does not have the slide layout (read by `kvl` and tests).
class EInvalidSlide : public Error {
 public:
  explicit EInvalidSlide(std::string reason);
};

// The slide's name leads to the picture file itself (the same device and
// inode, by any name or link): writing it would destroy the picture.
class ESlideOverPicture : public Error {
 public:
  explicit ESlideOverPicture(std::string_view slidePath);
};

// A file the writer could only rewrite in place (its folder takes no new
// file from us) that has more than one name: writing into it would change
// what every other name shows, in folders the user may never have chosen.
class ELinkedFile : public Error {
 public:
  ELinkedFile();
};

// An output that is not a regular file and takes no bytes: a FIFO that no
// one opened for reading while the writer waited.
class ENotRegularFile : public Error {
 public:
  ENotRegularFile();
};

// The text the error box and the command show for `message`: a "." is added
// when the message is not empty and its last character's code is above
// 0x2E, so "Disk full" becomes "Disk full." while "Oops!" stays as it is.
std::string WithFullStop(std::string_view message);

// The one catch rule of both shells (a picture of `kvl convert`, a slide of
// `kvl info`, a handler of the window): runs `step` and gives the sentence
// for the user when it fails, or nothing when it ran to its end.
// - our Error family: its own message;
// - std::bad_alloc, wherever memory ran out: "Out of memory" (EOutOfMemory's text);
// - any other std::exception (a library's length_error, a filesystem_error):
//   its what(), so one bad file never ends a batch or the window.
// Anything that is no std::exception is a fault of the program and goes on.
template <typename Step>
std::optional<std::string> FailureOf(Step&& step) {
  try {
    step();
    return std::nullopt;
  } catch (const Error& error) {
    return error.message();
  } catch (const std::bad_alloc&) {
    return EOutOfMemory().message();
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

}  // namespace kvl
