#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "host/Session.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Parameter.h"

namespace auhost {

const char* const kRenderUsage =
    "usage: auhost render [--preset NAME|NUMBER] [--param ID=VALUE]... [--tempo BPM]\n"
    "                     [--block FRAMES] [INPUT] OUTPUT\n"
    "Renders INPUT (any file libsndfile reads, mono or stereo; without INPUT a built-in\n"
    "demo signal) through the effect into OUTPUT, stereo at the input's rate, in the\n"
    "format its extension names (.wav .aiff .caf .flac .ogg ...; 32-bit float WAV\n"
    "otherwise).\n"
    "  --preset NAME|NUMBER  factory preset, by name or number 0-6 (see auhost params)\n"
    "  --param ID=VALUE      set a parameter after the preset; VALUE from 0 to 1\n"
    "  --tempo BPM           report this host tempo (1-999); without it the effect keeps 120\n"
    "  --block FRAMES        frames per render cycle, 1-8192 (default 512)\n";

namespace {

struct RenderOptions {
  std::optional<std::string> preset;
  std::vector<std::pair<std::string, float>> params;
  RenderSettings settings;
  std::vector<std::string> files;
};

std::optional<double> parseNumber(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
    return std::nullopt;
  return v;
}

RenderOptions parseRenderArgs(const Args& args) {
  RenderOptions o;
  auto needValue = [&](std::size_t& i) -> const std::string& {
    if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--preset") {
      o.preset = needValue(i);
    } else if (a == "--param") {
      const std::string& assignment = needValue(i);
      const auto eq = assignment.find('=');
      if (eq == std::string::npos || eq == 0)
        throw UsageError("--param takes ID=VALUE, got '" + assignment + "'");
      const std::string id = assignment.substr(0, eq);
      const auto v = parseNumber(assignment.substr(eq + 1));
      if (!v)
        throw UsageError("value of " + id + " is not a number: '" + assignment.substr(eq + 1) +
                         "'");
      if (*v < 0.0 || *v > 1.0)
        throw UsageError("value of " + id + " must lie from 0 to 1, got " +
                         assignment.substr(eq + 1));
      o.params.emplace_back(id, static_cast<float>(*v));
    } else if (a == "--tempo") {
      const std::string& text = needValue(i);
      const auto v = parseNumber(text);
      if (!v || *v < 1.0 || *v > 999.0)
        throw UsageError("--tempo takes a number of beats per minute from 1 to 999, got '" + text +
                         "'");
      o.settings.tempo = *v;
    } else if (a == "--block") {
      const std::string& text = needValue(i);
      const auto v = parseNumber(text);
      if (!v || *v != std::floor(*v) || *v < 1 || *v > 8192)
        throw UsageError("--block takes a whole number of frames from 1 to 8192, got '" + text +
                         "'");
      o.settings.blockFrames = static_cast<uint32_t>(*v);
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      o.files.push_back(a);
    }
  }
  if (o.files.empty()) throw UsageError("render needs an OUTPUT file");
  if (o.files.size() > 2) throw UsageError("render takes at most INPUT and OUTPUT");
  return o;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::shared_ptr<au::Preset> findPreset(au::AudioUnit& unit, const std::string& wanted) {
  const auto presets = unit.factoryPresets();
  const bool numeric =
      !wanted.empty() &&
      std::all_of(wanted.begin(), wanted.end(), [](unsigned char c) { return std::isdigit(c); });
  for (const auto& p : presets) {
    if (numeric ? (wanted.size() < 10 && p->number == std::stoll(wanted))
                : lower(p->name) == lower(wanted))
      return p;
  }
  std::string known;
  for (const auto& p : presets)
    known += (known.empty() ? "" : ", ") + std::to_string(p->number) + " \"" + p->name + "\"";
  throw UsageError("unknown preset '" + wanted + "' (known: " + known + ")");
}

std::shared_ptr<au::Parameter> findParameter(au::ParameterTree& tree, const std::string& id) {
  for (const auto& p : tree.allParameters())
    if (p->identifier() == id) return p;
  std::string known;
  for (const auto& p : tree.allParameters()) known += (known.empty() ? "" : ", ") + p->identifier();
  throw UsageError("unknown parameter '" + id + "' (known: " + known + ")");
}

}  // namespace

int runRender(const GlobalOptions& global, const Args& args) {
  const RenderOptions o = parseRenderArgs(args);
  const std::string output = o.files.back();
  // The same file through any path or link: writing it would destroy the input.
  std::error_code ec;
  if (o.files.size() == 2 && std::filesystem::equivalent(o.files[0], output, ec))
    throw UsageError("OUTPUT " + output + " is the input file; choose another OUTPUT");

  // Everything that can be checked is checked before the output is touched.
  std::unique_ptr<Source> source =
      o.files.size() == 2 ? openFileSource(o.files[0]) : makeDemoSource();
  Session session = openSession(global.modulePath);
  au::AudioUnit& unit = *session.unit();
  if (o.preset) unit.setCurrentPreset(findPreset(unit, *o.preset));
  if (!o.params.empty()) {
    auto tree = unit.parameterTree();
    if (!tree) throw std::runtime_error("the unit has no parameters");
    for (const auto& [id, value] : o.params) findParameter(*tree, id);
    for (const auto& [id, value] : o.params) findParameter(*tree, id)->setValue(value);
  }

  OutputFile file(output, source->sampleRate());
  const bool showProgress =
      isatty(STDERR_FILENO) && source->frameCount() > 5 * source->sampleRate();
  int shown = -1;
  renderThrough(
      unit, *source, o.settings,
      [&](const float* l, const float* r, uint32_t n) { file.write(l, r, n); },
      [&](double fraction) {
        if (!showProgress) return;
        const int percent = static_cast<int>(fraction * 100.0);
        if (percent == shown) return;
        shown = percent;
        std::fprintf(stderr, "\rauhost: rendering %3d%%", percent);
        std::fflush(stderr);
      });
  if (showProgress) std::fprintf(stderr, "\r\033[K");
  file.commit();
  std::cout << "auhost: wrote " << output << "\n";
  return 0;
}

}  // namespace auhost
