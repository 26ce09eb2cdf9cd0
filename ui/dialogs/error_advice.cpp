/*
 * Turns an error message raised by the core into a Polish line of advice for the error box. Advice
 * tests the message against fixed texts in a fixed order, matching it whole, by its start or by a
 * substring, and the first match wins. A message that matches nothing gets an empty string, so the
 * box shows no advice line. ErrorAdvice first removes the menu mnemonic marker from the folder
 * entry's name, and Advice splices that name into each piece of folder advice through %1.
 */
#include "ui/dialogs/error_advice.h"

namespace {

// If start is longer than text, substr returns all of text, which cannot equal start, so the
// result is false.
bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The error family's texts (base/errors.cpp) before the full-stop rule:
// each a whole message or, where a number, a path or a library's words
// follow, its start.
QString Advice(std::string_view m, const QString& slidesIn) {
  const QString notAPicture = QString::fromUtf8("To nie jest obraz, który program umie odczytać.");
  const QString tooLarge = QString::fromUtf8(
      "Obraz jest za duży: zmniejsz go w programie graficznym i wybierz ponownie.");
  const QString lowOnMemory =
      QString::fromUtf8("Zabrakło pamięci: zamknij inne programy albo wybierz mniejszy obraz.");
  // The order matters: "JPEG error #53" is matched whole here, before the broader "JPEG error"
  // start below, so it gets the not-a-picture advice rather than the damaged-picture one.
  if (m == "JPEG error #53" || m == "Bitmap image is not valid") return notAPicture;
  // This test comes before the " error: " substring test, so a message containing both gets the
  // size advice.
  if (Contains(m, "too large")) return tooLarge;
  if (StartsWith(m, "JPEG error") || Contains(m, " error: "))
    return QString::fromUtf8(
        "Obraz jest uszkodzony albo zapisany w odmianie, której program nie odczyta: "
        "zapisz go ponownie w programie graficznym.");
  if (m == "Stream read error" || m == "Read beyond end of file")
    return QString::fromUtf8("Plik się urywa: skopiuj go ponownie albo wybierz inny.");
  if (StartsWith(m, "Not a slide") || StartsWith(m, "A slide with"))
    return QString::fromUtf8("Ten plik nie jest całym slajdem: zrób go ponownie z jego obrazu.");
  if (StartsWith(m, "Out of memory") || m == "Out of system resources") return lowOnMemory;
  if (StartsWith(m, "Cannot open file"))
    return QString::fromUtf8("Sprawdź, czy plik jest na miejscu i czy wolno ci go czytać.");
  if (m == "File not found")
    return QString::fromUtf8("Pliku już nie ma: wybierz go ponownie w „Wybierz”.");
  // %1 becomes the folder menu entry's name as it appears in the menu, so the advice names the
  // entry the user must open.
  if (m == "File access denied")
    return QString::fromUtf8("Nie można zapisać w tym folderze: wybierz inny w „%1”.")
        .arg(slidesIn);
  if (m == "Invalid filename")
    return QString::fromUtf8("Nie ma takiego folderu: wybierz inny w „%1”.").arg(slidesIn);
  if (m == "Disk full")
    return QString::fromUtf8("Brak miejsca na dysku: zwolnij je albo wybierz inny folder w „%1”.")
        .arg(slidesIn);
  if (m == "Too many open files")
    return QString::fromUtf8("Zamknij kilka programów i spróbuj ponownie.");
  if (StartsWith(m, "I/O error") || StartsWith(m, "Cannot rewrite the file in place") ||
      StartsWith(m, "Cannot write the slide"))
    return QString::fromUtf8("Nie udało się zapisać slajdu: wybierz inny folder w „%1”.")
        .arg(slidesIn);
  // An empty QString means the message has no advice and the box shows only the message.
  return {};
}

}  // namespace

QString ErrorAdvice(std::string_view message, const QString& foldersEntry) {
  QString entry = foldersEntry;
  // Every '&' is removed, so "&Folder" becomes "Folder" in the advice text.
  entry.remove(QLatin1Char('&'));  // a menu's mnemonic marker is no part of its name
  return Advice(message, entry);
}
