/*
 * Builds the option table of kvl convert, converts one picture to one slide and reports the
 * outcome. ConvertOptionTable's handlers check each value and write it into the ConvertOptions
 * they were built from, so that object must outlive the table. SlidePathOf picks where a slide
 * goes. ConvertOne loads, composes and writes it, gathering warnings and any failure into a
 * ConvertResult that ReportConvertResult then prints. LooksLikePicture checks that a path is a
 * regular file whose kind can be sniffed.
 */
#include "cli/convert_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <memory>
#include <system_error>
#include <variant>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/named_colors.h"
#include "cli/arguments.h"
#include "cli/compose_choices.h"
#include "cli/report.h"
#include "picture/kinds.h"
#include "picture/reader_choice.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

// Only a whole decimal number with nothing after it passes: "8x", "", "-2" and "0" give nothing,
// as does a number too big for unsigned. Any count above kMaxJobs is cut down to kMaxJobs.
std::optional<unsigned> ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs == 0) return std::nullopt;
  return std::min(jobs, kMaxJobs);
}

// The one line that says why a --text value was refused.
std::string DescriptionProblem(std::string_view utf8) {
  // When the text converts, the line blames its length, counted in CP1250 bytes, one per
  // character; otherwise it blames the encoding.
  if (const auto bytes = Utf8ToCp1250(utf8))
    return "description has " + std::to_string(bytes->size()) + " characters, at most " +
           std::to_string(kMaxDescriptionLength) + " fit";
  return std::string(kDescriptionNotCp1250);
}

// Why `folder` cannot take the slides, or nothing when it can be tried.
OptionProblem OutputFolderProblem(const std::string& given, const std::string& folder) {
  struct stat status {};
  // An empty value is refused before stat is tried, and any stat failure is told as a missing
  // folder; whether the folder can be written is not checked here.
  if (folder.empty()) return "option '" + given + "' needs a folder";
  if (::stat(folder.c_str(), &status) != 0)
    return "output folder '" + folder + "' of " + given + " does not exist";
  if (!S_ISDIR(status.st_mode))
    return "output folder '" + folder + "' of " + given + " is not a folder";
  return std::nullopt;
}

}  // namespace

std::vector<Option> ConvertOptionTable(ConvertOptions& options) {
  // Each handler writes the parsed colour into its own field, held by reference.
  const auto color = [](TColor& into) {
    return [&into](const std::string& given, const std::string& value) -> OptionProblem {
      const auto parsed = ParseColor(value);
      if (!parsed)
        return "unknown colour '" + value + "' for " + given + " (a colour name or #RRGGBB)";
      into = *parsed;
      return std::nullopt;
    };
  };
  // A composition choice's value, read by its own parser.
  const auto choice = [](auto parse, auto& into) {
    // The parser gets the option as typed, and its UsageProblem message becomes the option's
    // problem, leaving `into` unchanged.
    return [parse, &into](const std::string& given, const std::string& value) -> OptionProblem {
      try {
        into = parse(value, given);
      } catch (const UsageProblem& problem) {
        return std::string(problem.what());
      }
      return std::nullopt;
    };
  };
  return {
      Option::Value(0, "fit", choice(ParseFit, options.compose.fit)),
      Option::Value(0, "filter", choice(ParseFilter, options.compose.filter)),
      Option::Value(0, "dither", choice(ParseDither, options.compose.dither)),
      Option::Flag(0, "auto-orient", [&] { options.compose.autoOrient = true; }),
      Option::Value(0, "text",
                    [&](const std::string&, const std::string& value) -> OptionProblem {
                      // Text without braces is the description itself, as it always was.
                      if (value.find_first_of("{}") == std::string::npos) {
                        const auto description = ParseDescription(value);
                        if (!description) return DescriptionProblem(value);
                        options.description = *description;
                        options.caption = {};
                        return std::nullopt;
                      }
                      // Braces make the value a caption template, and a parse problem comes back
                      // as the string in the variant. Each branch clears the other's field, so the
                      // last --text given decides between a plain description and a template.
                      auto parsed = CaptionTemplate::Parse(value);
                      if (auto* problem = std::get_if<std::string>(&parsed)) return *problem;
                      options.caption = std::get<CaptionTemplate>(std::move(parsed));
                      options.description.clear();
                      return std::nullopt;
                    }),
      Option::Value(0, "fg", color(options.textColor)),
      Option::Value(0, "bg", color(options.backgroundColor)),
      Option::Value('j', "jobs",
                    [&](const std::string& given, const std::string& value) -> OptionProblem {
                      const auto jobs = ParseJobs(value);
                      if (!jobs)
                        return "option '" + given + "' needs a whole number of jobs, 1 or more";
                      options.jobs = *jobs;
                      return std::nullopt;
                    }),
      Option::Flag('q', "quiet", [&] { options.quiet = true; }),
      Option::Value('o', "output-dir",
                    [&](const std::string& given, const std::string& value) -> OptionProblem {
                      // The folder is stored only after it passes, so a refused -o leaves any
                      // earlier folder in place.
                      if (auto problem = OutputFolderProblem(given, value)) return problem;
                      options.outputDir = value;
                      return std::nullopt;
                    }),
  };
}

std::string SlidePathOf(const std::string& picture, const ConvertOptions& options,
                        std::string_view subfolder) {
  // With no --output-dir the slide lies beside the picture; otherwise the same file name goes into
  // `subfolder` under the output folder.
  const std::string beside = SlidePathFor(picture);
  if (options.outputDir.empty()) return beside;
  return InFolder(options.outputDir, subfolder) + std::string(FileNameOf(beside));
}

ConvertResult ConvertOne(const std::string& picture, const std::string& slidePath,
                         const ConvertOptions& options) {
  PictureObjects pictures;
  std::unique_ptr<Surface> surface;
  // Refusing to write over the picture is about the picture, and its
  // message names the slide already.
  if (auto failure = FailureOf([&] {
        surface = LoadAndCompose(picture, pictures, options.compose);
        RefuseSlideOverPicture(picture, slidePath);
      }))
    return {ConvertFailure{{}, std::move(*failure)}, {}};
  ConvertResult result;
  // A template's description is made only for a picture that was read.
  std::string caption;
  // A template is expanded for each picture. Going over kMaxDescriptionLength only truncates the
  // text and adds a warning; it does not fail the conversion.
  if (options.caption.IsTemplate()) {
    caption = options.caption.Expand(picture);
    // One byte for each character: the cut never splits one.
    if (caption.size() > kMaxDescriptionLength) {
      caption.resize(kMaxDescriptionLength);
      result.warnings.push_back("description cut to " + std::to_string(kMaxDescriptionLength) +
                                " characters");
    }
  }
  // This binds by reference to whichever text applies, and caption lives until the write below
  // ends.
  const std::string& description = options.caption.IsTemplate() ? caption : options.description;
  if (auto failure = FailureOf([&] {
        WriteSlideTo(picture, slidePath, *surface, description, options.textColor,
                     options.backgroundColor);
      }))
    result.failure = ConvertFailure{slidePath, std::move(*failure)};
  return result;
}

void ReportConvertFailure(const std::string& picture, const ConvertFailure& failure) {
  if (failure.slide.empty())
    ReportFailure(picture, failure.message);
  else
    ReportFailure(picture + ": " + failure.slide, failure.message);
}

bool ReportConvertResult(const std::string& picture, const ConvertResult& result,
                         const ConvertOptions& options) {
  // --quiet hides only warnings; a failure is still reported, and the return is true exactly when
  // there was none.
  if (!options.quiet)
    for (const std::string& warning : result.warnings)
      std::cerr << "kvl: " << ForTerminal(picture) << ": " << ForTerminal(warning) << '\n';
  if (result.failure) ReportConvertFailure(picture, *result.failure);
  return !result.failure;
}

bool LooksLikePicture(const std::string& path) {
  struct stat status {};
  // A missing path, a folder or any other non-regular file is not a picture, and an Error while
  // sniffing also yields false instead of reaching the caller.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  try {
    return SniffFileKind(path) != nullptr;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace kvl::cli
