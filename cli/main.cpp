// kvl: slides from the command line, on the same core as the window.

#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "picture/kinds.h"

namespace {

// See main.
constexpr int kKeptWorkingMemory = 4 << 20;

// The kinds' names come from their table; the rest stands as it is written.
std::string Help() {
  return "Usage: kvl COMMAND [OPTIONS] ARGS...\n"
         "\n"
         "Turns pictures (" +
         kvl::KindNames(", ") +
         ") into\n"
         "slide files (.kvl): a 320 x 240 RGB565 picture with an optional one-line\n"
         "description and its two colours.\n"
         "\n"
         "Commands:\n"
         "  convert [--text TEXT] [--fg COLOUR] [--bg COLOUR] [-j N] [-o DIR] [-r]\n"
         "          [OPTIONS] PICTURE...\n"
         "                      write each picture's slide next to it (or into DIR)\n"
         "  info SLIDE...       describe slides: description and colours\n"
         "  export SLIDE OUT.png\n"
         "                      render a slide's picture as a PNG file\n"
         "  thumbnail [-s SIZE] SLIDE OUT.png\n"
         "                      write a small PNG of a slide for file managers\n"
         "  watch [-o DIR] [OPTIONS] FOLDER\n"
         "                      convert a folder's pictures as they arrive, until stopped\n"
         "  caption [--text TEXT] [--fg COLOUR] [--bg COLOUR] [--no-text] SLIDE...\n"
         "                      give slides another description or other colours\n"
         "\n"
         "Run 'kvl COMMAND --help' for the options of a command, 'kvl --version'\n"
         "for the version.\n"
         "Exit status: 0 all done, 1 a file failed, 2 bad usage.\n";
}

}  // namespace

// Standard output is checked once the command has run: a listing that
// never reached its file is a failure like any other.
static int RunCommandLine(int argc, char** argv) {
  // A file-size limit must fail the write ("Disk full"), not kill the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Every help text fits the buffer, so a full output fails at the final
  // flush, where its errno is still known, not in a write before it. A
  // terminal keeps its line buffering.
  static char outputBuffer[std::size_t{1} << 16];
  if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return kvl::cli::UsageError("", "no command given");
  const std::string command = args.front();
  const std::span<const std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << Help();
    return kvl::cli::kExitOk;
  }
  if (command == "--version") {
    std::cout << "kvl " KVL_VERSION "\n";
    return kvl::cli::kExitOk;
  }
  if (command == "convert") return kvl::cli::RunConvert(rest);
  if (command == "info") return kvl::cli::RunInfo(rest);
  if (command == "export") return kvl::cli::RunExport(rest);
  if (command == "thumbnail") return kvl::cli::RunThumbnail(rest);
  if (command == "watch") return kvl::cli::RunWatch(rest);
  if (command == "caption") return kvl::cli::RunCaption(rest);
  return kvl::cli::UsageError("", "unknown command '" + command + "'");
}

int main(int argc, char** argv) {
  // The working memory of one picture (libjpeg's rows, the surface, the
  // slide's bytes: a few MiB) is kept for the next picture instead of being
  // unmapped after each and faulted in again, page by page; larger buffers
  // are still mapped for themselves and go back to the system when freed.
  // malloc's own thresholds only rise once a large buffer has been freed,
  // which a picture read through a small buffer no longer makes.
  mallopt(M_MMAP_THRESHOLD, kKeptWorkingMemory);
  mallopt(M_TRIM_THRESHOLD, 2 * kKeptWorkingMemory);
  return kvl::cli::FinishStandardOutput(RunCommandLine(argc, argv));
}
