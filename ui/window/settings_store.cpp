#include "ui/window/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

template <typename Enum>
struct Name {
  Enum value;
  const char* text;
};

constexpr Name<kvl::Fit> kFits[] = {
    {kvl::Fit::kStretch, "stretch"}, {kvl::Fit::kContain, "contain"}, {kvl::Fit::kCover, "cover"}};
constexpr Name<kvl::Filter> kFilters[] = {{kvl::Filter::kNearest, "nearest"},
                                          {kvl::Filter::kArea, "area"},
                                          {kvl::Filter::kLanczos, "lanczos"}};
constexpr Name<kvl::Dither> kDithers[] = {{kvl::Dither::kNone, "none"},
                                          {kvl::Dither::kFloydSteinberg, "fs"},
                                          {kvl::Dither::kOrdered, "ordered"}};
constexpr Name<kvl::Fill::Kind> kFills[] = {{kvl::Fill::Kind::kBlack, "black"},
                                            {kvl::Fill::Kind::kBlur, "blur"},
                                            {kvl::Fill::Kind::kColour, "colour"}};

template <typename Enum, std::size_t N>
QString NameOf(const Name<Enum> (&names)[N], Enum value) {
  for (const auto& name : names)
    if (name.value == value) return QString::fromLatin1(name.text);
  return {};
}

template <typename Enum, std::size_t N>
void ReadName(const Name<Enum> (&names)[N], const QString& text, Enum& value) {
  for (const auto& name : names)
    if (text == QLatin1String(name.text)) value = name.value;
}

void ReadInt(const QString& text, int minimum, int maximum, int& value) {
  bool ok = false;
  const int read = text.toInt(&ok);
  if (ok && read >= minimum && read <= maximum) value = read;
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
    if (key == QLatin1String("fit")) ReadName(kFits, value, options.fit);
    if (key == QLatin1String("filter")) ReadName(kFilters, value, options.filter);
    if (key == QLatin1String("dither")) ReadName(kDithers, value, options.dither);
    if (key == QLatin1String("fill")) ReadName(kFills, value, options.fill.kind);
    if (key == QLatin1String("auto-orient")) options.autoOrient = value == QLatin1String("yes");
    if (key == QLatin1String("fill-colour") && value.size() == 7 &&
        value.startsWith(QLatin1Char('#'))) {
      bool ok = false;
      const uint rgb = value.mid(1).toUInt(&ok, 16);
      if (ok)
        options.fill.colour =
            kvl::MakeColor(static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
    }
    if (key == QLatin1String("brightness"))
      ReadInt(value, -100, 100, options.corrections.brightness);
    if (key == QLatin1String("contrast")) ReadInt(value, -100, 100, options.corrections.contrast);
    if (key == QLatin1String("saturation"))
      ReadInt(value, -100, 100, options.corrections.saturation);
    if (key == QLatin1String("gamma")) {
      bool ok = false;
      const double gamma = value.toDouble(&ok);
      if (ok && gamma >= 0.3 && gamma <= 3.0) options.corrections.gamma = gamma;
    }
  }
  return options;
}

bool SaveStoredChoices(const QString& path, const kvl::ComposeOptions& options) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  const kvl::TColor c = options.fill.colour;
  const QStringList lines = {
      QStringLiteral("fit=") + NameOf(kFits, options.fit),
      QStringLiteral("filter=") + NameOf(kFilters, options.filter),
      QStringLiteral("dither=") + NameOf(kDithers, options.dither),
      QStringLiteral("auto-orient=") +
          (options.autoOrient ? QStringLiteral("yes") : QStringLiteral("no")),
      QStringLiteral("fill=") + NameOf(kFills, options.fill.kind),
      QStringLiteral("fill-colour=#%1%2%3")
          .arg(kvl::RedOf(c), 2, 16, QLatin1Char('0'))
          .arg(kvl::GreenOf(c), 2, 16, QLatin1Char('0'))
          .arg(kvl::BlueOf(c), 2, 16, QLatin1Char('0')),
      QStringLiteral("brightness=%1").arg(options.corrections.brightness),
      QStringLiteral("contrast=%1").arg(options.corrections.contrast),
      QStringLiteral("saturation=%1").arg(options.corrections.saturation),
      QStringLiteral("gamma=%1").arg(options.corrections.gamma, 0, 'f', 2),
  };
  // QSaveFile writes beside the file and renames over it on commit.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
  return file.commit();
}

bool RemoveStoredChoices(const QString& path) {
  return !QFileInfo::exists(path) || QFile::remove(path);
}
