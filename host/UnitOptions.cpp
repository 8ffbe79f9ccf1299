/*
 * Reads the unit options from the command line into a UnitOptions and later applies them to a
 * unit. take() checks each value as it is read (a parameter value from 0 to 1, a tempo from 1 to
 * 999), so applyTo() only has to resolve names against the unit: a preset by number or by name
 * regardless of case, a parameter by identifier. setHostTempo() installs or clears a
 * musical-context block that reports a fixed tempo in 4/4.
 */
#include "host/UnitOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "host/Session.h"
#include "host/ShownName.h"
#include "platform/audio/Parameter.h"

namespace auhost {

std::optional<double> parseNumber(const std::string& text) {
  // Empty text must be refused here, since strtod would consume nothing and leave end at the
  // text's end, passing it as 0. Leading space is refused because strtod would skip it.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // Trailing characters, an out-of-range value such as "1e999", and "inf" or "nan" (which strtod
  // accepts) all give nothing.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
    return std::nullopt;
  return v;
}

const std::string& optionValue(const Args& args, std::size_t& i) {
  // args[i] is the option itself; its value is the next argument.
  if (i + 1 >= args.size()) throw UsageError(shownName(args[i]) + " needs a value");
  return args[++i];
}

bool UnitOptions::take(const Args& args, std::size_t& i) {
  const std::string& a = args[i];
  if (a == "--preset") {
    preset = optionValue(args, i);
  } else if (a == "--param") {
    const std::string& assignment = optionValue(args, i);
    const auto eq = assignment.find('=');
    // "=0.5" has an empty identifier and is refused; an empty value after '=' is left for
    // parseNumber to refuse.
    if (eq == std::string::npos || eq == 0)
      throw UsageError("--param takes ID=VALUE, got " + quotedArgument(assignment));
    const std::string id = assignment.substr(0, eq);
    const auto v = parseNumber(assignment.substr(eq + 1));
    if (!v)
      throw UsageError("value of " + shownName(id) +
                       " is not a number: " + quotedArgument(assignment.substr(eq + 1)));
    if (*v < 0.0 || *v > 1.0)
      throw UsageError("value of " + shownName(id) + " must lie from 0 to 1, got " +
                       assignment.substr(eq + 1));
    // A repeated identifier adds another entry; applyTo writes the entries in order, so the last
    // value stays.
    params.emplace_back(id, static_cast<float>(*v));
  } else if (a == "--tempo") {
    const std::string& text = optionValue(args, i);
    const auto v = parseNumber(text);
    // !v is tested first, so *v is read only when a number was parsed.
    if (!v || *v < 1.0 || *v > 999.0)
      throw UsageError("--tempo takes a number of beats per minute from 1 to 999, got " +
                       quotedArgument(text));
    tempo = *v;
  } else {
    return false;
  }
  return true;
}

namespace {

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
    // All-digit text is matched by number: "007" finds preset 7. The length limit keeps stoll
    // within long long. Any other text is compared in lower case, and the first match wins.
    if (numeric ? (wanted.size() < 10 && p->number == std::stoll(wanted))
                : lower(p->name) == lower(wanted))
      return p;
  }
  std::string known;
  for (const auto& p : presets)
    known += (known.empty() ? "" : ", ") + std::to_string(p->number) + " \"" + p->name + "\"";
  throw UsageError("unknown preset " + quotedArgument(wanted) + " (known: " + known + ")");
}

std::shared_ptr<au::Parameter> findParameter(au::ParameterTree& tree, const std::string& id) {
  for (const auto& p : tree.allParameters())
    if (p->identifier() == id) return p;
  std::string known;
  for (const auto& p : tree.allParameters()) known += (known.empty() ? "" : ", ") + p->identifier();
  throw UsageError("unknown parameter " + quotedArgument(id) + " (known: " + known + ")");
}

}  // namespace

void UnitOptions::applyTo(au::AudioUnit& unit) const {
  if (preset) unit.setCurrentPreset(findPreset(unit, *preset));
  if (params.empty()) return;
  auto tree = unit.parameterTree();
  // A runtime_error rather than a UsageError, so main reports it with status 1, not 2.
  if (!tree) throw std::runtime_error("the unit has no parameters");
  // The first pass only looks up each identifier, so an unknown one throws before any parameter
  // has been written.
  for (const auto& [id, value] : params) findParameter(*tree, id);
  for (const auto& [id, value] : params) findParameter(*tree, id)->setValue(value);
}

void setHostTempo(au::AudioUnit& unit, std::optional<double> tempo) {
  if (!tempo) {
    unit.setMusicalContextBlock(nullptr);
    return;
  }
  const double bpm = *tempo;
  // Fills only the tempo, numerator and denominator outputs whose pointers are non-null, leaves
  // the other outputs untouched, and always answers true.
  unit.setMusicalContextBlock(
      [bpm](double* t, double* numerator, int64_t* denominator, double*, int64_t*, double*) {
        if (t) *t = bpm;
        if (numerator) *numerator = 4;
        if (denominator) *denominator = 4;
        return true;
      });
}

}  // namespace auhost
