// auhost: a stand-in for a plug-in host. It loads the effect's extension
// module, asks it for a unit and drives the unit as a host would.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "host/Commands.h"
#include "host/Session.h"
#include "host/ShownName.h"
#include "host/StandardDescriptors.h"
#include "platform/audio/Error.h"

namespace {

struct Command {
  const char* name;
  const char* summary;
  const char* usage;
  int (*run)(const auhost::GlobalOptions&, const auhost::Args&);
};

const Command kCommands[] = {
    {"render", "render an audio file (or the demo signal) through the effect", auhost::kRenderUsage,
     auhost::runRender},
    {"params", "list the parameters and factory presets", auhost::kParamsUsage, auhost::runParams},
    {"editor", "show the editor while the effect plays, or draw it into a PNG",
     auhost::kEditorUsage, auhost::runEditor},
};

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: auhost [--module PATH] COMMAND [ARGS]\n"
               "Loads the Wobblitude extension module (default: the one beside auhost) and\n"
               "drives its audio unit.\n\ncommands:\n");
  for (const auto& c : kCommands) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
  std::fprintf(out, "\nauhost COMMAND --help shows a command's options.\n");
}

// A command whose standard output was closed at start fails at once, as cat
// does, rather than print into nothing and pass for a success. Answers
// whether it was.
bool standardOutputClosed(const std::string& command) {
  if (!auhost::closedAtStart(STDOUT_FILENO)) return false;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", command.c_str(),
               std::strerror(EBADF));
  return true;
}

// Whatever the command printed reaches standard output, or the command fails:
// a full disk or a closed terminal must not pass for success. A file the
// command wrote stays as it is. Answers the exit status.
int finishStandardOutput(const char* command, int status) {
  // std::cout writes through stdout's buffer. A failed write keeps its bytes
  // there, so flushing again says why.
  const bool flushed = std::fflush(stdout) == 0;
  const int error = flushed ? EIO : errno;
  std::cout.flush();
  if (flushed && !std::ferror(stdout) && !std::cout.fail()) return status;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", command, std::strerror(error));
  return status == 0 ? 1 : status;
}

// Runs the command named on the command line; `command` becomes "auhost
// NAME" once it is known, for messages.
int run(int argc, char** argv, std::string& command) {
  auhost::GlobalOptions global;
  global.modulePath = auhost::defaultModulePath();
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h" || a == "help") {
      if (standardOutputClosed(command)) return 1;
      printUsage(stdout);
      return 0;
    }
    if (a == "--module") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "auhost: --module needs a path\n");
        return 2;
      }
      global.modulePath = argv[++i];
      continue;
    }
    break;
  }
  if (i >= argc) {
    printUsage(stderr);
    return 2;
  }
  const std::string name = argv[i];
  for (const auto& c : kCommands) {
    if (name != c.name) continue;
    command = std::string("auhost ") + c.name;
    if (standardOutputClosed(command)) return 1;
    auhost::Args args(argv + i + 1, argv + argc);
    for (const auto& a : args) {
      if (a == "--") break;
      if (a == "--help" || a == "-h") {
        std::fputs(c.usage, stdout);
        return 0;
      }
    }
    try {
      return c.run(global, args);
    } catch (const auhost::UsageError& e) {
      std::fprintf(stderr, "auhost %s: %s (see auhost %s --help)\n", c.name, e.what(), c.name);
      return 2;
    } catch (const au::Error& e) {
      std::fprintf(stderr, "auhost %s: %s (status %d)\n", c.name, e.what(),
                   static_cast<int>(e.code()));
      return 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "auhost %s: %s\n", c.name, e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "auhost: unknown command %s (see auhost --help)\n",
               auhost::quotedArgument(name).c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file.
  auhost::holdStandardDescriptors();
  std::string command = "auhost";
  const int status = run(argc, argv, command);
  return finishStandardOutput(command.c_str(), status);
}
