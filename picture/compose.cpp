// Stub: replaced by the composition.
#include "picture/compose.h"
#include "picture/errors.h"
namespace kvl {
std::string ExtensionKey(std::string_view) { throw Error("not implemented"); }
bool IsBitmapPath(std::string_view) { throw Error("not implemented"); }
std::vector<int> NearestNeighbourMap(int, int) { throw Error("not implemented"); }
std::unique_ptr<Surface> ComposeNew(const Picture&) { throw Error("not implemented"); }
std::unique_ptr<Surface> LoadAndCompose(const std::string&, PictureObjects&) { throw Error("not implemented"); }
}  // namespace kvl
