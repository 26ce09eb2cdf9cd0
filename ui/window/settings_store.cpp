#include "ui/window/settings_store.h"

#include <string_view>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include "picture/compose/compose_choices.h"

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

std::optional<kvl::ComposeOptions> LoadStoredChoices(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  // A few hundred bytes when written here; anything much larger is not ours.
  constexpr qint64 kMostBytes = 4096;
  const QString text = QString::fromUtf8(file.read(kMostBytes));
  kvl::ComposeOptions options;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    for (const kvl::ComposeChoice& choice : kvl::ComposeChoices())
      if (choice.kept && key == Latin1(choice.option)) ReadStoredValue(choice, value, options);
    if (key == kFillColourKey && value.size() == 7 && value.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const uint rgb = value.mid(1).toUInt(&ok, 16);
      if (ok)
        options.fill.colour =
            kvl::MakeColor(static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
    }
  }
  return options;
}

bool SaveStoredChoices(const QString& path, const kvl::ComposeOptions& options) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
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
  // QSaveFile writes beside the file and renames over it on commit.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  return file.commit();
}

bool RemoveStoredChoices(const QString& path) {
  return !QFileInfo::exists(path) || QFile::remove(path);
}
