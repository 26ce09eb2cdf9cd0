// Stub: replaced by the slide writer's implementation.
#include "slide/slide.h"
#include "picture/errors.h"
namespace kvl {
std::string SlidePathFor(std::string_view) { throw Error("not implemented"); }
void WriteColor565(std::vector<std::uint8_t>&, TColor) { throw Error("not implemented"); }
std::vector<std::uint8_t> EncodeSlide(const Surface&, std::string_view, TColor, TColor) { throw Error("not implemented"); }
void WriteSlideFile(const std::string&, std::span<const std::uint8_t>) { throw Error("not implemented"); }
void WriteSlide(const std::string&, const Surface&, std::string_view, TColor, TColor) { throw Error("not implemented"); }
Slide ParseSlide(std::span<const std::uint8_t>) { throw Error("not implemented"); }
Slide ReadSlideFile(const std::string&) { throw Error("not implemented"); }
}  // namespace kvl
