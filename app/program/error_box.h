// ErrorBox: the one way the installer shows a failure.
//
// The text is the message alone when the thread's last error code is 0; otherwise the message,
// one line feed and the system's description of the code (at most 1024 bytes, possibly empty).
// The code is read before anything else, so it may stem from an earlier call than the failure
// being reported; it is shown all the same. The box has the title "LibWeave Error", one OK button
// and no icon; its owner is the foreground window when that belongs to the installer's own
// process, else none (requesterOwner, shared with the folder requester). It returns when the box
// is closed and changes nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

// Pure: the text the box shows.
void composeErrorText(Text& out, std::string_view message, std::uint32_t lastError,
                      std::string_view systemText);

void ErrorBox(std::string_view message);
