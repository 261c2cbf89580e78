// Stand-in for the add-on's main program "LibWeave.exe", packed into the sample add-on so that an
// installation writes a real Windows program under that name. It prints its name and version and
// ends with exit code 0; started with /WAIT it stays until it is terminated or 60 seconds pass,
// for tests that need it running.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  std::printf("LibWeave 1.0 PR 1.0 (stand-in)\n");
  if (argc > 1 && !std::strcmp(argv[1], "/WAIT")) Sleep(60000);
  return 0;
}
