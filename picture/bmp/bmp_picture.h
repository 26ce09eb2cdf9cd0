#pragma once
// Bitmap: our own BMP reader (Windows and OS/2 bitmaps).

#include "picture/picture.h"

namespace kvl {

class Bitmap : public Picture {
 public:
  Bitmap();
  ~Bitmap() override;
  Bitmap(Bitmap&&) noexcept;
  Bitmap& operator=(Bitmap&&) noexcept;

  void LoadFromFile(const std::string& path) override;
  // Parses and validates the headers; a failed load keeps the previous picture.
  void LoadFromBytes(std::vector<std::uint8_t> bytes) override;
  int Width() const override;
  int Height() const override;
  std::unique_ptr<RowDecoder> Decode() const override;

  // "its end is missing" when the file ends inside its pixel data (for RLE
  // data: a decoding pass found its codes cut short); empty otherwise.
  std::string Warning() const override;
  // The rows the file lacks are black, or the colour table's first entry.
  MissingPart MissingShows() const override { return MissingPart::kBlack; }

 private:
  struct Loaded;
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace kvl
