#include "picture/exif/exif_date.h"

#include <algorithm>
#include <string_view>

#include "picture/exif/exif_block.h"
#include "picture/exif/exif_library.h"

namespace kvl {

namespace {

// The leading bytes every JPEG file starts with (start of image, then the
// next marker's first byte). The library would also take a bare "Exif"
// block, which no picture file is.
constexpr std::uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};

bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Number(std::string_view digits) {
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "YYYY:MM:DD" and whatever follows it (the time) as "YYYY-MM-DD", or nothing
// when the first ten characters are no date.
std::optional<std::string> DateOf(std::string_view value) {
  if (value.size() < 10 || value[4] != ':' || value[7] != ':') return std::nullopt;
  const std::string_view year = value.substr(0, 4), month = value.substr(5, 2),
                         day = value.substr(8, 2);
  if (!IsDigits(year) || !IsDigits(month) || !IsDigits(day)) return std::nullopt;
  if (Number(year) == 0 || Number(month) < 1 || Number(month) > 12 || Number(day) < 1 ||
      Number(day) > 31)
    return std::nullopt;
  if (value.size() > 10 && value[10] != ' ') return std::nullopt;
  std::string date(value.substr(0, 10));
  date[4] = date[7] = '-';
  return date;
}

// " HH:MM:SS" after the date as "HH:MM:SS", or nothing when it is no time.
std::optional<std::string> TimeOf(std::string_view value) {
  if (value.size() < 19 || value[10] != ' ' || value[13] != ':' || value[16] != ':')
    return std::nullopt;
  const std::string_view hour = value.substr(11, 2), minute = value.substr(14, 2),
                         second = value.substr(17, 2);
  if (!IsDigits(hour) || !IsDigits(minute) || !IsDigits(second)) return std::nullopt;
  if (Number(hour) > 23 || Number(minute) > 59 || Number(second) > 60) return std::nullopt;
  return std::string(value.substr(11, 8));
}

// The stored DateTimeOriginal, up to its terminating NUL; nothing without one.
std::optional<std::string> StoredDateTimeOriginal(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < sizeof kJpegStart ||
      !std::equal(std::begin(kJpegStart), std::end(kJpegStart), jpeg.begin()))
    return std::nullopt;
  const ExifBlock data = LoadExifBlock(jpeg);
  if (!data) return std::nullopt;
  const ExifEntry* entry =
      Exif().contentGetEntry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
  if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr)
    return std::nullopt;
  const std::string_view stored(reinterpret_cast<const char*>(entry->data), entry->size);
  return std::string(stored.substr(0, stored.find('\0')));
}

}  // namespace

std::optional<std::string> ExifDateTimeTaken(std::span<const std::uint8_t> jpeg) {
  const std::optional<std::string> stored = StoredDateTimeOriginal(jpeg);
  if (!stored) return std::nullopt;
  std::optional<std::string> date = DateOf(*stored);
  if (!date) return std::nullopt;
  const std::optional<std::string> time = TimeOf(*stored);
  return *date + " " + (time ? *time : std::string("00:00:00"));
}

std::optional<std::string> ExifDateTaken(std::span<const std::uint8_t> jpeg) {
  const std::optional<std::string> stored = StoredDateTimeOriginal(jpeg);
  if (!stored) return std::nullopt;
  return DateOf(*stored);
}

}  // namespace kvl
