// uidriver COMMAND ...: works another program's windows from a test script under Wine, as a user
// would, and prints what it reads. Run without arguments for the list of commands. Exit code 0
// when the step was done, 1 when its window or control was missing, 2 for a bad command line.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/win/uidriver_lib.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  int code = uidriver::run(args, out);
  std::fwrite(out.data(), 1, out.size(), code == 2 ? stderr : stdout);
  return code;
}
