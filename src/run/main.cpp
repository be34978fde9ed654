#include <string>
#include <vector>

#include "platform/host.h"
#include "run/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  vortella::ExecuteRun(vortella::SystemHost(), arguments);
}
