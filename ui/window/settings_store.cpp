#include "ui/window/settings_store.h"

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "picture/compose/compose_choices.h"
#include "ui/qt/local_paths.h"

namespace {

// The key of the fill's colour, kept beside the fill's own.
constexpr QLatin1String kFillColourKey("fill-colour");

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A kept choice's value as the file holds it; empty for a kind it keeps none of.
QString StoredValue(const kvl::ComposeChoice& choice, const kvl::ComposeOptions& options) {
  const double value = kvl::ValueOf(options, choice.id);
  switch (choice.kind) {
    case kvl::ChoiceKind::kWord:
    case kvl::ChoiceKind::kFill:
      if (const kvl::ChoiceWord* word = kvl::WordFor(choice, static_cast<int>(value)))
        return Latin1(word->word);
      return {};
    case kvl::ChoiceKind::kSwitch: return value != 0 ? QStringLiteral("yes") : QStringLiteral("no");
    case kvl::ChoiceKind::kWhole: return QString::number(static_cast<int>(value));
    case kvl::ChoiceKind::kNumber: return QString::number(value, 'f', kvl::SliderDecimals(choice));
    case kvl::ChoiceKind::kTurn:
    case kvl::ChoiceKind::kPreset:
    case kvl::ChoiceKind::kPosition: break;
  }
  return {};
}

// Takes a kept choice's stored value into `options`, when it is one of its
// words or within its range.
void ReadStoredValue(const kvl::ComposeChoice& choice, const QString& text,
                     kvl::ComposeOptions& options) {
  bool ok = false;
  switch (choice.kind) {
    case kvl::ChoiceKind::kWord:
    case kvl::ChoiceKind::kFill:
      for (const kvl::ChoiceWord& word : choice.words)
        if (text == Latin1(word.word)) kvl::SetValue(options, choice.id, word.value);
      break;
    case kvl::ChoiceKind::kSwitch:
      kvl::SetValue(options, choice.id, text == QLatin1String("yes") ? 1 : 0);
      break;
    case kvl::ChoiceKind::kWhole: {
      const int read = text.toInt(&ok);
      if (ok && read >= choice.minimum && read <= choice.maximum)
        kvl::SetValue(options, choice.id, read);
      break;
    }
    case kvl::ChoiceKind::kNumber: {
      const double read = text.toDouble(&ok);
      if (ok && read >= choice.minimum && read <= choice.maximum)
        kvl::SetValue(options, choice.id, read);
      break;
    }
    case kvl::ChoiceKind::kTurn:
    case kvl::ChoiceKind::kPreset:
    case kvl::ChoiceKind::kPosition: break;
  }
}

}  // namespace

QString StoredChoicesPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/kvl-converter/choices.conf");
}

namespace {

// The lines of a file of kept choices, `key=value` split; nothing when there
// is no such file. Opened without blocking and only as a regular file: a
// FIFO or a device put there leaves the window starting with the defaults.
std::optional<std::vector<std::pair<QString, QString>>> ReadLines(const QString& path) {
  // A few hundred bytes when written here; anything much larger is not ours.
  constexpr std::size_t kMostBytes = 4096;
  std::array<std::uint8_t, kMostBytes> bytes{};
  std::size_t got = 0;
  const std::optional<std::string> failure = kvl::FailureOf([&] {
    const kvl::InputFile file(LocalPath(path));
    got = file.ReadAt(0, bytes);
  });
  if (failure) return std::nullopt;
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(got));
  std::vector<std::pair<QString, QString>> lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0) continue;
    lines.emplace_back(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
  }
  return lines;
}

// Takes one line of the kept composition choices into `options`.
void ReadChoiceLine(const QString& key, const QString& value, kvl::ComposeOptions& options) {
  for (const kvl::ComposeChoice& choice : kvl::ComposeChoices())
    if (choice.kept && key == Latin1(choice.option)) ReadStoredValue(choice, value, options);
  if (key == kFillColourKey && value.size() == 7 && value.startsWith(QLatin1Char('#'))) {
    bool ok = false;
    const uint rgb = value.mid(1).toUInt(&ok, 16);
    if (ok)
      options.fill.colour =
          kvl::MakeColor(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb));
  }
}

QStringList ChoiceLines(const kvl::ComposeOptions& options) {
  const kvl::TColor c = options.fill.colour;
  QStringList lines;
  for (const kvl::ComposeChoice& choice : kvl::ComposeChoices()) {
    if (!choice.kept) continue;
    lines << Latin1(choice.option) + QLatin1Char('=') + StoredValue(choice, options);
    if (choice.kind == kvl::ChoiceKind::kFill)
      lines << kFillColourKey + QStringLiteral("=#%1%2%3")
                                    .arg(kvl::RedOf(c), 2, 16, QLatin1Char('0'))
                                    .arg(kvl::GreenOf(c), 2, 16, QLatin1Char('0'))
                                    .arg(kvl::BlueOf(c), 2, 16, QLatin1Char('0'));
  }
  return lines;
}

bool WriteLines(const QString& path, const QStringList& lines) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  // Only a regular file is replaced: a FIFO or a device someone put in its
  // place is refused without being opened, as the loading refuses it.
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
    return false;
  const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
  // The slides' writer: a temporary beside the file, renamed over it, with
  // no open that a FIFO or a device there could block.
  return !kvl::FailureOf([&] {
    kvl::WriteFileAtomically(LocalPath(path),
                             std::span(reinterpret_cast<const std::uint8_t*>(text.constData()),
                                       static_cast<std::size_t>(text.size())));
  });
}

// The batch window's own keys, beside the composition choices' options.
constexpr QLatin1String kPairKey("pair");
constexpr QLatin1String kOrderKey("order");
constexpr QLatin1String kNameKey("name");
constexpr QLatin1String kDuplicatesKey("skip-duplicates");

struct OrderWord {
  kvl::ShowChoices::Order order;
  QLatin1String word;
};
constexpr OrderWord kOrderWords[] = {
    {kvl::ShowChoices::Order::kAsWalked, QLatin1String("list")},
    {kvl::ShowChoices::Order::kName, QLatin1String("name")},
    {kvl::ShowChoices::Order::kDate, QLatin1String("date")},
    {kvl::ShowChoices::Order::kShuffle, QLatin1String("shuffle")},
};

QString YesNo(bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); }

}  // namespace

std::optional<kvl::ComposeOptions> LoadStoredChoices(const QString& path) {
  const auto lines = ReadLines(path);
  if (!lines) return std::nullopt;
  kvl::ComposeOptions options;
  for (const auto& [key, value] : *lines) ReadChoiceLine(key, value, options);
  return options;
}

bool SaveStoredChoices(const QString& path, const kvl::ComposeOptions& options) {
  return WriteLines(path, ChoiceLines(options));
}

QString StoredBatchChoicesPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/kvl-converter/batch.conf");
}

std::optional<BatchChoices> LoadStoredBatchChoices(const QString& path) {
  const auto lines = ReadLines(path);
  if (!lines) return std::nullopt;
  BatchChoices choices;
  kvl::ShowChoices& show = choices.show;
  const kvl::ComposeChoice& position = kvl::ChoiceOf(kvl::ChoiceId::kPosition);
  for (const auto& [key, value] : *lines) {
    ReadChoiceLine(key, value, choices.compose);
    if (key == Latin1(position.option))
      for (const kvl::NamedPosition& named : kvl::NamedPositions())
        if (value == Latin1(named.word)) choices.compose.position = named.position;
    if (key == kPairKey) show.pair = value == QLatin1String("yes");
    if (key == kDuplicatesKey) show.skipDuplicates = value == QLatin1String("yes");
    if (key == kNameKey) show.nameTemplate = value.toStdString();
    if (key == kOrderKey)
      for (const OrderWord& word : kOrderWords)
        if (value == word.word) show.order = word.order;
  }
  return choices;
}

bool SaveStoredBatchChoices(const QString& path, const BatchChoices& choices) {
  QStringList lines = ChoiceLines(choices.compose);
  // A position by hand belongs to one picture: only a named one is kept.
  for (const kvl::NamedPosition& named : kvl::NamedPositions()) {
    const kvl::Position& p = choices.compose.position;
    if (p.kind == named.position.kind && (p.kind == kvl::Position::Kind::kAttention ||
                                          (p.x == named.position.x && p.y == named.position.y))) {
      lines << Latin1(kvl::ChoiceOf(kvl::ChoiceId::kPosition).option) + QLatin1Char('=') +
                   Latin1(named.word);
      break;
    }
  }
  const kvl::ShowChoices& show = choices.show;
  lines << kPairKey + QLatin1Char('=') + YesNo(show.pair);
  for (const OrderWord& word : kOrderWords)
    if (word.order == show.order) lines << kOrderKey + QLatin1Char('=') + word.word;
  // A line break cannot be typed into the field; it would end the line here.
  lines << kNameKey + QLatin1Char('=') +
               QString::fromStdString(show.nameTemplate).remove(QLatin1Char('\n'));
  lines << kDuplicatesKey + QLatin1Char('=') + YesNo(show.skipDuplicates);
  return WriteLines(path, lines);
}

bool RemoveStoredChoices(const QString& path) {
  return !QFileInfo::exists(path) || QFile::remove(path);
}
