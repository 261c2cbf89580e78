#include <windows.h>

#include "app/error_box.h"
#include "app/messages.h"
#include "runtime/requester_owner.h"

void ErrorBox(std::string_view message) {
  DWORD code = GetLastError();
  char systemText[1024];
  DWORD n = 0;
  if (code != 0) {
    n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       systemText, sizeof systemText, nullptr);
    if (n >= sizeof systemText) n = 0;
  }
  Text text;
  composeErrorText(text, message, code, std::string_view(systemText, n));
  MessageBoxA(requesterOwner(), text.c_str(), msg::errorBoxTitle, MB_OK);
}
