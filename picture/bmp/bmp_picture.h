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

 private:
  struct Loaded;
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace kvl
