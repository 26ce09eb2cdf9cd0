// kvl convert: each picture's slide, written next to it under the derived name.

#include <unistd.h>

#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/named_colors.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "picture/reader_choice.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "convert";

void PrintUsage() {
  std::cout << "Usage: kvl convert [--text TEXT] [--fg COLOUR] [--bg COLOUR] PICTURE...\n"
               "\n"
               "Writes each BMP or JPEG picture's slide next to it: the file name cut at\n"
               "its first \".\" plus \".kvl\". A file whose extension (after the last \".\")\n"
               "begins with \"bmp\" in any letter case is read as a bitmap, every other\n"
               "file as JPEG.\n"
               "\n"
               "Options:\n"
               "  --text TEXT   description, at most "
            << kMaxDescriptionLength
            << " characters of the Windows-1250\n"
               "                code page (Polish letters included); none by default\n"
               "  --fg COLOUR   text colour of the description (default White)\n"
               "  --bg COLOUR   background colour of the description (default Black)\n"
               "  --            ends the options; every later argument is a picture\n"
               "  --help        shows this text\n"
               "\n"
               "COLOUR is #RRGGBB or one of these names (letter case and spaces ignored):\n";
  std::string line = " ";
  for (std::size_t i = 0; i < kNamedColors.size(); ++i) {
    const std::string item =
        " " + std::string(kNamedColors[i].name) + (i + 1 < kNamedColors.size() ? "," : "");
    if (line.size() + item.size() > 76) {
      std::cout << line << '\n';
      line = " ";
    }
    line += item;
  }
  std::cout << line
            << "\n"
               "\n"
               "Exit status: 0 all written, 1 a picture failed, 2 bad usage.\n";
}

struct ConvertOptions {
  std::string description;  // Windows-1250 bytes
  TColor textColor = clWhite;
  TColor backgroundColor = clBlack;
  std::vector<std::string> pictures;
  bool help = false;
};

// The one line that says why a --text value was refused.
std::string DescriptionProblem(std::string_view utf8) {
  if (const auto bytes = Utf8ToCp1250(utf8))
    return "description has " + std::to_string(bytes->size()) + " characters, at most " +
           std::to_string(kMaxDescriptionLength) + " fit";
  return "description is not valid UTF-8 or holds a character the Windows-1250 code page lacks";
}

// Fills `options` from the arguments; returns an error line for bad usage.
std::optional<std::string> ParseArguments(std::span<const std::string> args,
                                          ConvertOptions& options) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.pictures.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    // --name VALUE or --name=VALUE.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name != "--text" && name != "--fg" && name != "--bg")
      return "unknown option '" + name + "'";
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return "option '" + name + "' needs a value";
    }

    if (name == "--text") {
      const auto description = ParseDescription(value);
      if (!description) return DescriptionProblem(value);
      options.description = *description;
    } else {
      const auto color = ParseColor(value);
      if (!color)
        return "unknown colour '" + value + "' for " + name + " (a colour name or #RRGGBB)";
      (name == "--fg" ? options.textColor : options.backgroundColor) = *color;
    }
  }
  if (!options.help && options.pictures.empty()) return "no picture given";
  return std::nullopt;
}

// Loads, composes and writes one picture's slide; reports and returns false on failure.
bool ConvertOne(const std::string& picture, const ConvertOptions& options) {
  try {
    // Fresh picture objects for each file, so a picture's bytes are gone
    // before the next file is read.
    PictureObjects pictures;
    const std::unique_ptr<Surface> surface = LoadAndCompose(picture, pictures);
    WriteSlide(picture, *surface, options.description, options.textColor, options.backgroundColor);
    return true;
  } catch (const Error& e) {
    ReportFailure(picture, e.message());
  } catch (const std::bad_alloc&) {
    ReportFailure(picture, "Out of memory");
  }
  return false;
}

}  // namespace

int RunConvert(std::span<const std::string> args) {
  ConvertOptions options;
  if (const auto problem = ParseArguments(args, options)) return UsageError(kCommand, *problem);
  if (options.help) {
    PrintUsage();
    return kExitOk;
  }

  const bool showProgress = options.pictures.size() > 1 && isatty(STDERR_FILENO) == 1;
  const std::size_t total = options.pictures.size();
  bool anyFailed = false;
  for (std::size_t n = 0; n < total; ++n) {
    const std::string& picture = options.pictures[n];
    if (showProgress)
      std::cerr << '[' << (n + 1) << '/' << total << "] " << ForTerminal(picture) << std::endl;
    if (!ConvertOne(picture, options)) anyFailed = true;
  }
  return anyFailed ? kExitFailed : kExitOk;
}

}  // namespace kvl::cli
