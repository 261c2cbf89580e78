// Reports what the installer's two Windows tests say on the Windows that Wine plays for this
// program's name: prints "nt=<0|1> class=<n>" and exits with class * 2 + nt.
#include <cstdio>

#include "app/program/os_version.h"

int main() {
  int nt = isNtFamily() ? 1 : 0;
  int versionClass = osVersionClass();
  std::printf("nt=%d class=%d\n", nt, versionClass);
  return versionClass * 2 + nt;
}
