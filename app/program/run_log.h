// The run's log, for unattended use: with "/WRITELOG:<file>" the installer writes one line per
// step, per file put in place and per failure (its message and the system's text on the same
// line) to that file, and the exit code last; under "/AUTOINSTA" the log then takes the place of
// the message boxes, so that a deployment tool never waits for a person. Without the option
// nothing is written and every message box stays.
//
// RunLog::start creates the file anew (after the instance check, so an installer that gives way
// never touches the log of the one that runs); a file that cannot be created leaves the log off.
// RunLog::line writes one line at once, CR LF ended, line feeds inside the text turned into " - ".
// logLineText is that pure rule. RunLog::replacesBoxes tells whether a failure goes to the log
// instead of a box: under "/AUTOINSTA" with a log, and in the uninstaller under "/AUTOINSTA"
// always. Deployment tools run the quiet removal as SYSTEM in a session nobody sees, where a box
// would wait until the tool's own time limit: without a log its failure goes to the Windows event
// log instead (unattendedReport: source "LibWeave", ReportEventA, looked up at run time; the 95
// family has none).
#pragma once

#include <string_view>

#include "runtime/text.h"

inline constexpr const char logOption[] = "/WRITELOG:";
// The event log's source of the quiet removal's failures, and the event's number.
inline constexpr const char eventSource[] = "LibWeave";
inline constexpr unsigned long failureEvent = 1603;

void logLineText(Text& out, std::string_view prefix, std::string_view text);

namespace RunLog {
// Win32.
void start(std::string_view path);
bool active();
void line(std::string_view prefix, std::string_view text = {});
// The same for a fixed prefix (every caller's): the caller passes one word.
void line(const char* prefix, std::string_view text = {});
bool replacesBoxes();
// Where an unattended run without a log reports a failure instead of a box: the uninstaller's
// event log (set at its start); null in the installer, whose run keeps its box then.
extern void (*unattendedReport)(std::string_view message);
void close();
}  // namespace RunLog

// The ErrorBox, or under "/AUTOINSTA" with a log the log line "failure: <message>"; the quiet
// removal's failure without a log goes to the event log.
void reportFailure(std::string_view message);
// What the run tells and then goes on: the log line "notice: <message>", and the ErrorBox in
// window mode only (an unattended run never waits for a person over it).
void reportNotice(std::string_view message);
