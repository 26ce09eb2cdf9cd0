#include "picture/bitmap.h"

#include <utility>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/bmp_header.h"
#include "picture/bmp_rows.h"

namespace kvl {

// The file's bytes and the layout checked at load; decoding reads the rows
// straight from the bytes.
struct Bitmap::Loaded {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  BmpLayout layout;
};

namespace {

// The empty picture has no rows; a decoder for it never produces any.
class NoRows : public RowDecoder {
 public:
  void ReadRow(std::uint8_t*) override {}
  void SkipRows(int) override {}
};

}  // namespace

Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

void Bitmap::LoadFromFile(const std::string& path) { LoadFromBytes(ReadWholeFile(path)); }

void Bitmap::LoadFromBytes(std::vector<std::uint8_t> bytes) {
  auto loaded = std::make_unique<Loaded>();
  // A 0-byte file is the empty picture: width and height stay 0.
  if (!bytes.empty()) loaded->layout = ParseBmpLayout(bytes);
  loaded->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  loaded_ = std::move(loaded);  // only now: a failed load keeps the previous picture
}

int Bitmap::Width() const { return loaded_ ? loaded_->layout.width : 0; }

int Bitmap::Height() const { return loaded_ ? loaded_->layout.height : 0; }

std::unique_ptr<RowDecoder> Bitmap::Decode() const {
  if (!loaded_ || loaded_->layout.width == 0) return std::make_unique<NoRows>();
  return MakeBmpRowDecoder(loaded_->bytes, loaded_->layout);
}

}  // namespace kvl
