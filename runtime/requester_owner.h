// The owner of the installer's requesters (message boxes, the folder requester): the foreground
// window when it belongs to the installer's own process, otherwise none, so a box never attaches
// itself to another program's window.
#pragma once

#include <windows.h>

HWND requesterOwner();
