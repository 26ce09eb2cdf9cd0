#pragma once
// Which reader loads a picture, and the selection step that loads and
// composes it. The extension key chooses between the bitmap and the JPEG
// reader; only when that reader refuses the file do its first bytes choose
// another kind.

#include <memory>
#include <string>
#include <string_view>

#include "base/surface.h"
#include "picture/compose/compose_options.h"
#include "picture/picture.h"

namespace kvl {

struct AttentionReport;

// Up to three characters after the last "." of the file name (never a
// folder name); empty when the file name has no ".".
std::string ExtensionKey(std::string_view path);

// True when `path` is read as a bitmap: its extension key is "bmp" in any
// letter case. Everything else is read as JPEG.
bool IsBitmapPath(std::string_view path);

struct PictureKind;

// What a selection loaded: the picture, in a reader its kind's row made for
// that file alone, and the row. A load that fails leaves both as they were,
// so a holder that loaded once always holds a whole picture.
struct PictureObjects {
  std::unique_ptr<Picture> loaded;  // none before the first successful load
  const PictureKind* kind = nullptr;
};

// Loads the picture at `path`: by the reader of the kind its extension key
// chooses (BitmapKind for the key "bmp", JpegKind for every other), or, when
// that reader refuses the file as not of its kind (the bitmap reader's
// "Bitmap image is not valid", the JPEG reader's code 53), by the reader of
// the kind its first bytes show. A file of no known kind fails with the
// chosen reader's error. Returns the picture, which `pictures` now holds; a
// failure raises.
const Picture& LoadPicture(const std::string& path, PictureObjects& pictures);

// ComposeNew(LoadPicture(path, pictures)). Either the whole step succeeds
// and a surface comes back, or it raises.
std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures);

// The same under the user's composition choices: ComposeNew(LoadPicture(path,
// pictures), options), which with the default choices is the step above.
std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures,
                                        const ComposeOptions& options);
// ... telling `report` what the attention crop found.
std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures,
                                        const ComposeOptions& options, AttentionReport* report);

}  // namespace kvl
