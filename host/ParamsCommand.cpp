/*
 * Lists a unit's parameters and factory presets on standard output: it opens a session on the
 * module, prints one padded row per parameter of the unit's parameter tree, then the numbered
 * factory presets.
 */
#include <cstdio>
#include <iostream>

#include "host/Commands.h"
#include "host/Session.h"
#include "platform/audio/AudioUnit.h"
#include "platform/audio/Parameter.h"

namespace auhost {

const char* const kParamsUsage =
    "usage: auhost params\n"
    "Lists the effect's parameters (identifier, name, range, value and its text) and its\n"
    "factory presets.\n";

int runParams(const GlobalOptions& global, const Args& args) {
  if (!args.empty()) throw UsageError("params takes no arguments");
  Session session = openSession(global.modulePath);
  au::AudioUnit& unit = *session.unit();
  // With no parameter tree the table, header included, is left out, but the presets heading still
  // prints.
  if (auto tree = unit.parameterTree()) {
    std::printf("%-10s %-8s %-8s %-7s %s\n", "identifier", "name", "range", "value", "text");
    for (const auto& p : tree->allParameters()) {
      char range[32];
      // The range as min-max in %g, e.g. 0 and 1 give "0-1"; snprintf cuts it to 31 characters.
      std::snprintf(range, sizeof range, "%g-%g", static_cast<double>(p->minValue()),
                    static_cast<double>(p->maxValue()));
      std::printf("%-10s %-8s %-8s %-7.4g %s\n", p->identifier().c_str(), p->displayName().c_str(),
                  range, static_cast<double>(p->value()), p->stringFromValue(nullptr).c_str());
    }
  }
  std::printf("\npresets\n");
  for (const auto& preset : unit.factoryPresets())
    std::printf("%3lld  %s\n", static_cast<long long>(preset->number), preset->name.c_str());
  return 0;
}

}  // namespace auhost
