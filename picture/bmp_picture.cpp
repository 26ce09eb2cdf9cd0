// Stub: replaced by the reader's implementation.
#include "picture/bmp_picture.h"
#include "picture/errors.h"
namespace kvl {
struct BmpPicture::Loaded {};
BmpPicture::BmpPicture() = default;
BmpPicture::~BmpPicture() = default;
BmpPicture::BmpPicture(BmpPicture&&) noexcept = default;
BmpPicture& BmpPicture::operator=(BmpPicture&&) noexcept = default;
void BmpPicture::LoadFromFile(const std::string&) { throw Error("not implemented"); }
void BmpPicture::LoadFromBytes(std::vector<std::uint8_t>) { throw Error("not implemented"); }
int BmpPicture::Width() const { return 0; }
int BmpPicture::Height() const { return 0; }
std::unique_ptr<RowDecoder> BmpPicture::Decode() const { throw Error("not implemented"); }
}  // namespace kvl
