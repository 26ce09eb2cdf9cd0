// Stub: replaced by the reader's implementation.
#include "picture/jpg_picture.h"
#include "picture/errors.h"
namespace kvl {
// Loaded holds no state, so the defaulted constructor, destructor and moves below have nothing to
// acquire or release.
struct JpgPicture::Loaded {};
JpgPicture::JpgPicture() = default;
JpgPicture::~JpgPicture() = default;
JpgPicture::JpgPicture(JpgPicture&&) noexcept = default;
JpgPicture& JpgPicture::operator=(JpgPicture&&) noexcept = default;
// Both loads and Decode throw Error, while Width and Height report 0.
void JpgPicture::LoadFromFile(const std::string&) { throw Error("not implemented"); }
void JpgPicture::LoadFromBytes(std::vector<std::uint8_t>) { throw Error("not implemented"); }
int JpgPicture::Width() const { return 0; }
int JpgPicture::Height() const { return 0; }
std::unique_ptr<RowDecoder> JpgPicture::Decode() const { throw Error("not implemented"); }
}  // namespace kvl
