#include "picture/compose.h"

#include <cstdint>
#include <cstring>

#include "picture/errors.h"

namespace kvl {

namespace {

// The extension key is at most this many characters, so "cat.bmp2" reads as "bmp".
constexpr std::size_t kKeyLength = 3;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where a surface row takes its colours from, in the order the decoder
// produces picture rows.
struct RowPlan {
  int surfaceRow;
  int storageRow;
};

void CopyMappedRow(const std::uint8_t* pictureRow, const std::vector<int>& columnMap,
                   std::uint8_t* surfaceRow) {
  for (std::size_t dx = 0; dx < columnMap.size(); ++dx) {
    const std::uint8_t* from = pictureRow + static_cast<std::size_t>(columnMap[dx]) * 3;
    surfaceRow[dx * 3 + 0] = from[0];
    surfaceRow[dx * 3 + 1] = from[1];
    surfaceRow[dx * 3 + 2] = from[2];
  }
}

void ComposeCentred(const Picture& picture, Surface& surface) {
  surface.Fill(clBlack);
  const int w = picture.Width();
  const int h = picture.Height();
  if (w == 0 || h == 0) return;  // the empty picture draws nothing
  // Integer halving leaves an odd column to the right and an odd row below.
  const int x0 = (Surface::kWidth - w) / 2;
  const int y0 = (Surface::kHeight - h) / 2;
  const auto decoder = picture.Decode();
  const bool bottomUp = decoder->BottomUp();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  for (int storageRow = 0; storageRow < h; ++storageRow) {
    decoder->ReadRow(row.data());
    const int y = bottomUp ? h - 1 - storageRow : storageRow;
    std::memcpy(surface.Row(y0 + y) + static_cast<std::size_t>(x0) * 3, row.data(), row.size());
  }
}

void ComposeStretched(const Picture& picture, Surface& surface) {
  const int w = picture.Width();
  const int h = picture.Height();
  const std::vector<int> columnMap = NearestNeighbourMap(w, Surface::kWidth);
  const std::vector<int> rowMap = NearestNeighbourMap(h, Surface::kHeight);

  const auto decoder = picture.Decode();
  const bool bottomUp = decoder->BottomUp();

  // Surface rows in the order their picture rows come out of the decoder;
  // the map is monotonic, so a bottom-up decoder just walks the surface
  // upwards and the storage rows never go back.
  std::vector<RowPlan> plan(Surface::kHeight);
  for (int i = 0; i < Surface::kHeight; ++i) {
    const int dy = bottomUp ? Surface::kHeight - 1 - i : i;
    const int pictureRow = rowMap[static_cast<std::size_t>(dy)];
    plan[static_cast<std::size_t>(i)] = {dy, bottomUp ? h - 1 - pictureRow : pictureRow};
  }

  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  int nextStorageRow = 0;  // the first row the decoder has not passed yet
  int lastSurfaceRow = -1;
  int lastStorageRow = -1;
  for (const RowPlan& step : plan) {
    std::uint8_t* target = surface.Row(step.surfaceRow);
    if (step.storageRow == lastStorageRow) {
      // An enlargement repeats the row just converted.
      std::memcpy(target, surface.Row(lastSurfaceRow), Surface::kWidth * 3);
    } else {
      if (step.storageRow > nextStorageRow) decoder->SkipRows(step.storageRow - nextStorageRow);
      decoder->ReadRow(row.data());
      nextStorageRow = step.storageRow + 1;
      CopyMappedRow(row.data(), columnMap, target);
      lastStorageRow = step.storageRow;
    }
    lastSurfaceRow = step.surfaceRow;
  }
  // Rows past the last one needed are neither read nor skipped.
}

}  // namespace

std::string ExtensionKey(std::string_view path) {
  std::string_view name = FileNameOf(path);
  // A hidden file's leading dot belongs to its stem: ".bmp" has no key.
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot + 1, kKeyLength));
}

bool IsBitmapPath(std::string_view path) {
  const std::string key = ExtensionKey(path);
  constexpr std::string_view kBitmapKey = "bmp";
  if (key.size() != kBitmapKey.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (LowerAscii(key[i]) != kBitmapKey[i]) return false;
  return true;
}

std::vector<int> NearestNeighbourMap(int sourceCount, int destCount) {
  if (sourceCount <= 0 || destCount <= 0) return {};
  // The source line under each destination pixel's centre:
  // floor((d + 1/2) * S / D), in 64 bits so that S up to INT_MAX cannot overflow.
  std::vector<int> map(static_cast<std::size_t>(destCount));
  const std::int64_t s = sourceCount;
  const std::int64_t twiceD = std::int64_t{2} * destCount;
  for (std::int64_t d = 0; d < destCount; ++d)
    map[static_cast<std::size_t>(d)] = static_cast<int>((2 * d + 1) * s / twiceD);
  return map;
}

std::unique_ptr<Surface> ComposeNew(const Picture& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  // Readers refuse such sizes at load; a row buffer must never follow a wild width.
  if (w < 0 || h < 0 || w > kMaxDecodeWidth) throw EOutOfResources();

  auto surface = std::make_unique<Surface>();
  if (w < Surface::kWidth && h < Surface::kHeight) {
    ComposeCentred(picture, *surface);
  } else if (w == 0 || h == 0) {
    // A picture with no pixels in one direction has nothing to stretch.
    surface->Fill(clBlack);
  } else {
    ComposeStretched(picture, *surface);
  }
  return surface;
}

std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures) {
  if (IsBitmapPath(path)) {
    pictures.BmpPicture.LoadFromFile(path);
    return ComposeNew(pictures.BmpPicture);
  }
  pictures.JpgPicture.LoadFromFile(path);
  if (pictures.JpgPicture.Width() == 0 && pictures.JpgPicture.Height() == 0) {
    // A JPEG picture is decoded when it is drawn, even an empty one, and that
    // decoding is what refuses an empty file ("JPEG error #42"). An empty
    // bitmap, by contrast, simply draws nothing.
    pictures.JpgPicture.Decode();
  }
  return ComposeNew(pictures.JpgPicture);
}

}  // namespace kvl
