/*
 * Implements the render command: parseRenderArgs turns the arguments into unit options, render
 * settings and one or two file names; runRender opens the source (a file or the demo signal) and
 * the unit session and applies the options before the output is created, then renders through
 * renderThrough with an optional progress line, commits the output and reports it.
 */
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "host/OutputFile.h"
#include "host/Commands.h"
#include "host/Session.h"
#include "host/ShownName.h"
#include "host/Stderr.h"
#include "host/UnitOptions.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Parameter.h"

namespace auhost {

const char* const kRenderUsage =
    "usage: auhost render [--preset NAME|NUMBER] [--param ID=VALUE]... [--tempo BPM]\n"
    "                     [--block FRAMES] [INPUT] OUTPUT\n"
    "Renders INPUT (any file libsndfile reads, mono or stereo; without INPUT a built-in\n"
    "demo signal) through the effect into OUTPUT, stereo at the input's rate, in the\n"
    "format its extension names (.wav .aiff .caf .flac .ogg ...; 32-bit float WAV\n"
    "otherwise). INPUT - reads standard input (./- names a file called -); OUTPUT -\n"
    "is refused: name /dev/stdout to write standard output. -- ends the options.\n"
    "  --preset NAME|NUMBER  factory preset, by name or number 0-6 (see auhost params)\n"
    "  --param ID=VALUE      set a parameter after the preset; VALUE from 0 to 1\n"
    "  --tempo BPM           report this host tempo (1-999); without it the effect keeps 120\n"
    "  --block FRAMES        frames per render cycle, 1-8192 (default 512)\n";

// Builds the message for a "-" given as a name that auhost will not take as standard output;
// `given` names which one it was.
std::string dashOutput(const std::string& given) {
  return given + " - is not standard output here: name /dev/stdout for that, or ./- for a file " +
         "called -";
}

namespace {

struct RenderOptions {
  UnitOptions unit;
  RenderSettings settings;
  std::vector<std::string> files;
};

RenderOptions parseRenderArgs(const Args& args) {
  RenderOptions o;
  // "-" alone counts as a file name (standard input as INPUT), being shorter than two characters.
  bool options = true;  // until "--", which ends them
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (!options || a.size() < 2 || a[0] != '-') {
      o.files.push_back(a);
    } else if (o.unit.take(args, i)) {
      continue;
    } else if (a == "--block") {
      const std::string& text = optionValue(args, i);
      const auto v = parseNumber(text);
      // A whole number in range: "512" passes, while "0", "8193" and "512.5" are refused.
      if (!v || *v != std::floor(*v) || *v < 1 || *v > 8192)
        throw UsageError("--block takes a whole number of frames from 1 to 8192, got " +
                         quotedArgument(text));
      o.settings.blockFrames = static_cast<uint32_t>(*v);
    } else {
      throw UsageError("unknown option " + shownName(a));
    }
  }
  // The tempo goes both to the unit's options and to the render settings.
  o.settings.tempo = o.unit.tempo;
  if (o.files.empty()) throw UsageError("render needs an OUTPUT file");
  // One name is the OUTPUT alone, rendered from the demo signal; two are INPUT then OUTPUT.
  if (o.files.size() > 2) throw UsageError("render takes at most INPUT and OUTPUT");
  if (o.files.back() == "-") throw UsageError(dashOutput("OUTPUT"));
  return o;
}

}  // namespace

int runRender(const GlobalOptions& global, const Args& args) {
  const RenderOptions o = parseRenderArgs(args);
  const std::string output = o.files.back();

  // Everything that can be checked is checked before the output is touched.
  std::unique_ptr<Source> source =
      o.files.size() == 2 ? openFileSource(o.files[0]) : makeDemoSource();
  Session session = openSession(global.modulePath);
  au::AudioUnit& unit = *session.unit();
  o.unit.applyTo(unit);

  // Never the input, through any path or link: writing it would destroy it.
  OutputFile file(output, source->sampleRate(), source->file());
  // Audio written to standard output is not followed by the line that says so.
  const bool quiet = file.isStandardOutput();
  const bool showProgress =
      isatty(standardErrorFd()) && source->frameCount() > 5 * source->sampleRate();
  int shown = -1;
  renderThrough(unit, *source, file, o.settings, [&](double fraction) {
    if (!showProgress) return;
    const int percent = static_cast<int>(fraction * 100.0);
    // The line is rewritten only when the whole percentage shown changes.
    if (percent == shown) return;
    shown = percent;
    // Past a decoder's notes kept off the terminal meanwhile.
    dprintf(standardErrorFd(), "\rauhost: rendering %3d%%", percent);
  });
  // Carriage return and an ANSI erase-to-end-of-line clear the progress line before anything else
  // is printed.
  if (showProgress) dprintf(standardErrorFd(), "\r\033[K");
  // The output is finished before the note and the "wrote" line, so neither appears when commit
  // throws.
  file.commit();
  if (const std::string note = source->note(); !note.empty())
    std::fprintf(stderr, "auhost render: %s\n", note.c_str());
  if (!quiet) std::cout << "auhost: wrote " << shownName(output) << "\n";
  return 0;
}

}  // namespace auhost
