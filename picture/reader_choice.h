#pragma once
// Which reader loads a picture, and the selection step that loads and
// composes it. The extension key chooses between the bitmap and the JPEG
// reader; only when that reader refuses the file do its first bytes choose
// another kind.

#include <memory>
#include <string>
#include <string_view>

#include "base/surface.h"
#include "picture/bmp/bmp_picture.h"
#include "picture/compose/compose_options.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/libs/gif_picture.h"
#include "picture/libs/heif_picture.h"
#include "picture/libs/png_picture.h"
#include "picture/libs/tiff_picture.h"
#include "picture/libs/webp_picture.h"

namespace kvl {

// Up to three characters after the last "." of the file name (never a
// folder name); empty when the file name has no ".".
std::string ExtensionKey(std::string_view path);

// True when `path` is read as a bitmap: its extension key is "bmp" in any
// letter case. Everything else is read as JPEG.
bool IsBitmapPath(std::string_view path);

// The window's picture objects: BmpPicture loads the files whose key is
// "bmp", JpgPicture every other file; the others take the files those two
// refuse, by content. Each keeps the last picture loaded into it.
struct PictureObjects {
  Bitmap BmpPicture;
  JpegImage JpgPicture;
  PngImage PngPicture;
  GifImage GifPicture;
  WebpImage WebpPicture;
  TiffImage TiffPicture;
  HeifImage HeifPicture;
  // The object the last successful LoadPicture loaded; none before one.
  const Picture* loaded = nullptr;
};

// Loads the picture at `path`: into the object its extension key chooses,
// or, when that reader refuses the file as not of its kind (the bitmap
// reader's "Bitmap image is not valid", the JPEG reader's code 53), into the
// object of the kind its first bytes show. A file of no known kind fails
// with the chosen reader's error. Returns the object that holds the picture;
// a failure raises, and a failed PNG ... HEIF load keeps that object's
// previous picture.
const Picture& LoadPicture(const std::string& path, PictureObjects& pictures);

// ComposeNew(LoadPicture(path, pictures)). Either the whole step succeeds
// and a surface comes back, or it raises.
std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures);

// The same under the user's composition choices: ComposeNew(LoadPicture(path,
// pictures), options), which with the default choices is the step above.
std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures,
                                        const ComposeOptions& options);

}  // namespace kvl
