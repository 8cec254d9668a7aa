// The end-to-end example: drives the package the way an application and a service engineer
// would. Without arguments it tours every capability briefly; a subcommand runs one part of the
// tour, or a deeper run. Pictures and clips are written into the current folder.
// Threads: the main thread; see each command's file for the threads it meets.
#include <cstdio>
#include <cstring>
#include <string>

#include "DemoCommands.h"

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: zqdemo [--help | COMMAND [ARGUMENTS]]\n\n"
               "Without a command, runs the tour: every command marked * below, in order.\n\n"
               "commands:\n");
  for (const auto& command : DemoCommandList()) {
    const std::string head = std::string(command.name) + (*command.usage ? " " : "") + command.usage;
    std::fprintf(out, "  %c %-28s %s\n", command.tourOrder > 0 ? '*' : ' ', head.c_str(), command.summary);
  }
  std::fprintf(out, "\nmodels for the camera command:\n");
  for (const auto& model : DemoModelList()) std::fprintf(out, "    %-28s %s\n", model.model, model.summary);
}

int RunTour() {
  std::printf("ZQ camera package example: the tour\n");
  int failed = 0;
  for (const auto& command : DemoCommandList()) {
    if (command.tourOrder == 0) continue;
    std::printf("\n=== %s ===\n", command.name);
    const int status = command.run({});
    if (status != 0) {
      ++failed;
      std::printf("=== %s failed (%d) ===\n", command.name, status);
    }
  }
  std::printf("\ntour finished: %d command(s) failed\n", failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return RunTour();
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  for (const auto& command : DemoCommandList()) {
    if (name != command.name) continue;
    DemoArguments arguments(argv + 2, argv + argc);
    const int count = static_cast<int>(arguments.size());
    if (count < command.minArguments || count > command.maxArguments) break;
    return command.run(arguments);
  }
  PrintUsage(stderr);
  return 2;
}
