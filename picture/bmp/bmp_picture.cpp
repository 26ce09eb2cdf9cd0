#include "picture/bmp/bmp_picture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/bmp/bmp_header.h"
#include "picture/bmp/bmp_rows.h"
#include "picture/out_of_memory.h"

namespace kvl {

// The file (open, or its bytes in memory) and the layout checked at load;
// decoding reads the rows it is asked for straight from the file.
struct Bitmap::Loaded {
  std::shared_ptr<const BmpFileBytes> bytes;
  BmpLayout layout;
  // Set by a decoding pass of RLE data that found the file's end missing.
  std::shared_ptr<std::atomic<bool>> codesCut = std::make_shared<std::atomic<bool>>(false);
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

void Bitmap::LoadFromFile(const std::string& path) {
  // Only the headers are read now; the rows are read when they are decoded,
  // and only the ones composition keeps.
  auto loaded = std::make_unique<Loaded>();
  loaded->bytes = BmpBytesOfFile(path);
  const BmpFileBytes& file = *loaded->bytes;
  std::array<std::uint8_t, kBmpFileHeaderSize + 4> start{};
  const std::size_t started = file.ReadAt(0, start);
  // A 0-byte file is the empty picture: width and height stay 0.
  if (started > 0) {
    std::uint64_t size = std::max<std::uint64_t>(file.Size(), started);
    std::vector<std::uint8_t> head;
    try {
      OutOfMemoryAs<EStreamError>([&] {
        head.resize(static_cast<std::size_t>(BmpHeadLength(std::span(start).first(started), size)));
      });
    } catch (const std::length_error&) {
      // A length past what a vector can hold at all: no memory would do.
      throw EStreamError();
    }
    const std::size_t got = file.ReadAt(0, head);
    if (got < head.size()) {  // shrunk since it was opened: it ends here
      head.resize(got);
      size = got;
    }
    loaded->layout = ParseBmpLayout(head, size);
  }
  loaded_ = std::move(loaded);  // only now: a failed load keeps the previous picture
}

void Bitmap::LoadFromBytes(std::vector<std::uint8_t> bytes) {
  auto loaded = std::make_unique<Loaded>();
  // A 0-byte file is the empty picture: width and height stay 0.
  if (!bytes.empty()) loaded->layout = ParseBmpLayout(bytes);
  loaded->bytes = BmpBytesInMemory(std::move(bytes));
  loaded_ = std::move(loaded);  // only now: a failed load keeps the previous picture
}

int Bitmap::Width() const { return loaded_ ? loaded_->layout.width : 0; }

int Bitmap::Height() const { return loaded_ ? loaded_->layout.height : 0; }

std::unique_ptr<RowDecoder> Bitmap::Decode() const {
  if (!loaded_ || loaded_->layout.width == 0) return std::make_unique<NoRows>();
  return MakeBmpRowDecoder(loaded_->bytes, loaded_->layout, loaded_->codesCut);
}

std::string Bitmap::Warning() const {
  if (!loaded_) return {};
  if (loaded_->layout.fileEndsInData || loaded_->codesCut->load(std::memory_order_relaxed))
    return "its end is missing";
  return {};
}

}  // namespace kvl
