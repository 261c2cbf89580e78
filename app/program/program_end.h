// The one way both programs end, and their exit codes.
//
// endProgram runs the end steps of the runtime services (open pack and preference file closed,
// windows destroyed), logs the exit code and ends the process; it never returns. The exit code is
// 0 for every end but a failed automatic run, which ends with failedRunExitCode, 1603 (the code of
// a fatal error during installation that deployment tools know from MSI) so that a script can
// tell a failed unattended install from a good one, and an automatic run that gave way to an
// installer already running, which ends with secondInstanceExitCode, 1618 (MSI's "another
// installation is in progress": the tools retry it later; nothing was done, the other one does
// the work).
#pragma once

inline constexpr unsigned failedRunExitCode = 1603;
inline constexpr unsigned secondInstanceExitCode = 1618;

[[noreturn]] void endProgram(unsigned exitCode = 0);
