// learnCodePage (runtime/code_page.h), in a file of its own: a program that needs only the lead
// bytes links none of the conversions.
#include <windows.h>

#include "runtime/code_page.h"
#include "runtime/path_parts.h"

void learnCodePage() {
  for (unsigned b = 0; b < 256; ++b)
    codePageLeadBytes[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
}
