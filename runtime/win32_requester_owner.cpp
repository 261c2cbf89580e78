/*
 * Gives the foreground window as owner only if it belongs to this process.
 */
#include "runtime/requester_owner.h"

HWND requesterOwner() {
  HWND foreground = GetForegroundWindow();
  if (!foreground) return nullptr;
  DWORD process = 0;
  GetWindowThreadProcessId(foreground, &process);
  return process == GetCurrentProcessId() ? foreground : nullptr;
}
