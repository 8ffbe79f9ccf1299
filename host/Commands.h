#pragma once
// auhost's commands. Each takes the arguments after its name and answers the
// exit status; a new command is one more entry in the table of main.cpp.

#include <stdexcept>
#include <string>
#include <vector>

namespace auhost {

// A mistake on the command line: reported with exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct GlobalOptions {
  std::string modulePath;  // the extension module to load
};

using Args = std::vector<std::string>;

int runRender(const GlobalOptions& options, const Args& args);
int runParams(const GlobalOptions& options, const Args& args);
int runEditor(const GlobalOptions& options, const Args& args);

extern const char* const kRenderUsage;
extern const char* const kParamsUsage;
extern const char* const kEditorUsage;

// Why an output named "-" is refused: it would be standard output for some
// and a file for others. `given` names what the user gave it as: "OUTPUT",
// "--png".
std::string dashOutput(const std::string& given);

}  // namespace auhost
