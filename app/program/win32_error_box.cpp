#include <windows.h>

#include "app/program/error_box.h"
#include "app/program/messages.h"
#include "runtime/requester_owner.h"

bool appendSystemText(Text& out, std::uint32_t code) {
  char text[1024];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  if (n == 0 || n >= sizeof text) return false;
  out.append(std::string_view(text, n));
  return true;
}

void ErrorBox(std::string_view message) {
  DWORD code = GetLastError();
  Text system;
  if (code != 0) appendSystemText(system, code);
  Text text;
  composeErrorText(text, message, code, system);
  MessageBoxA(requesterOwner(), text.c_str(), msg::errorBoxTitle, MB_OK);
}
