// Stub: replaced by the code page tables.
#include "slide/cp1250.h"
#include "picture/errors.h"
namespace kvl {
std::optional<std::uint8_t> UnicodeToCp1250(char32_t) { throw Error("not implemented"); }
char32_t Cp1250ToUnicode(std::uint8_t) { throw Error("not implemented"); }
std::optional<std::string> Utf8ToCp1250(std::string_view) { throw Error("not implemented"); }
std::string Cp1250ToUtf8(std::string_view) { throw Error("not implemented"); }
}  // namespace kvl
