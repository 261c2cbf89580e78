/*
 * Shows a message box, passing the thread's last error and its text to composeErrorText.
 */
#include <windows.h>

#include "app/program/error_box.h"
#include "app/program/messages.h"
#include "runtime/file_system.h"
#include "runtime/requester_owner.h"

void ErrorBox(std::string_view message) {
  // Read first, since later calls may change it.
  DWORD code = GetLastError();
  Text system;
  if (code != 0) appendSystemText(system, code);
  Text text;
  composeErrorText(text, message, code, system);
  MessageBoxA(requesterOwner(), text.c_str(), msg::errorBoxTitle, MB_OK);
}
