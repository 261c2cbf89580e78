#include "app/purebasic/tools_menu.h"

#include <cstddef>

#include "pack/decimal.h"
#include "runtime/preference_scan.h"
#include "runtime/scanned_preferences.h"

namespace ToolsMenu {

namespace {
constexpr char lineEnd[] = "\r\n";
// The lines of an entry around its number, its command and its name, in the order the editor
// writes them: the two ";" lines and the header, "Command = ", then the key lines before and after
// "MenuItemName".
constexpr char entryHead[] = ";\r\n;\r\n[Tool_";
constexpr char entryCommandLine[] = "]\r\nCommand = ";
constexpr char entryLinesBeforeName[] = "\r\nArguments = \"%FILE\"\r\nWorkingDir = \r\n";
constexpr char entryLinesAfterName[] =
    "Shortcut = \r\nFlags = 0\r\nReloadSource = 0\r\nHideEditor = 0\r\n";
static_assert(std::string_view(entryHead).ends_with(groupPrefix) &&
              std::string_view(entryCommandLine).substr(3).starts_with(commandKey));

// One line as the channel's readLine takes it from pos: a zero byte or LF ends it and is consumed;
// a CR ends it and takes the byte after it along, whatever that is.
std::string_view readLineAt(std::string_view file, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < file.size()) {
    char c = file[pos];
    if (c == '\0' || c == '\n') {
      std::string_view line = file.substr(start, pos - start);
      ++pos;
      return line;
    }
    if (c == '\r') {
      std::string_view line = file.substr(start, pos - start);
      pos += pos + 1 < file.size() ? 2 : 1;
      return line;
    }
    ++pos;
  }
  return file.substr(start);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

namespace {
// The next group header "Tool_<n>" with 0 <= n <= limit in text from pos on: its number, and the
// offset of its '[' in text; noGroup when none is left.
std::int32_t nextToolHeader(std::string_view text, std::size_t& pos, std::int32_t limit,
                            std::size_t& headerAt) {
  constexpr std::string_view prefix = groupPrefix;
  while (pos < text.size()) {
    std::size_t lineStart = pos;
    std::string_view line = PreferenceScan::nextLine(text, pos);
    if (!line.starts_with('[')) continue;
    std::string_view name = PreferenceScan::headerName(line);
    if (name.size() <= prefix.size() ||
        !PreferenceScan::sameName(name.substr(0, prefix.size()), prefix))
      continue;
    std::string_view digits = name.substr(prefix.size());
    if (digits[0] == '0' && digits.size() > 1) continue;
    // A number above the largest limit (0x7FFFFFFF) stops the reading before it could overflow.
    std::uint32_t n = 0;
    bool plain = true;
    for (char c : digits) {
      if (!isDigit(c) || n > 0x7FFFFFFF / 10) {
        plain = false;
        break;
      }
      n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (plain && limit >= 0 && n <= static_cast<std::uint32_t>(limit)) {
      headerAt = lineStart;
      return static_cast<std::int32_t>(n);
    }
  }
  return noGroup;
}

constexpr std::int32_t anyNumber = 0x7FFFFFFF;

// Where the text of a file begins (after a byte-order mark).
std::size_t textStart(std::string_view file) {
  return static_cast<std::size_t>(PreferenceScan::textOf(file).data() - file.data());
}

// The first header "Tool_<number>" of text (the one the reader selects for the group): the offset
// of its '[' in at and that of the line after it in pos; false when text has none.
bool findHeader(std::string_view text, std::int32_t number, std::size_t& pos, std::size_t& at) {
  pos = 0;
  for (std::int32_t n; (n = nextToolHeader(text, pos, anyNumber, at)) != noGroup;)
    if (n == number) return true;
  return false;
}

bool hasGroup(std::string_view text, std::int32_t number) {
  std::size_t pos = 0, at = 0;
  return findHeader(text, number, pos, at);
}

// The count as the registration reads it: the text of "ToolCount" in "ToolsInfo", as a decimal;
// 0 without that group.
std::int32_t registeredCount(ScannedPreferences& prefs) {
  return prefs.selectGroup(infoGroup) ? readDecimal(prefs.readValue(countKey, "")) : 0;
}
}  // namespace

std::int32_t nextToolGroup(std::string_view file, std::size_t& pos, std::int32_t toolCount) {
  std::size_t at = 0;
  return nextToolHeader(PreferenceScan::textOf(file), pos, toolCount, at);
}

bool numberedFromZero(std::string_view file) {
  std::string_view text = PreferenceScan::textOf(file);
  std::size_t pos = 0, at = 0;
  return hasGroup(text, 0) || nextToolHeader(text, pos, anyNumber, at) == noGroup;
}

std::int32_t registeredNumber(std::string_view file, std::int32_t toolCount,
                              std::string_view command) {
  ScannedPreferences prefs(file);
  return lowestGroupWith(prefs, file, toolCount, commandKey, command);
}

void entryBlock(Text& out, std::int32_t number, std::string_view lwFolder) {
  out.assign(fixedText(entryHead));
  out.appendNumber(number);
  out.append(entryCommandLine);
  out.append(lwFolder);
  out.append(mainProgram);
  out.append(entryLinesBeforeName);
  PreferenceScan::appendKeyLine(out, nameKey, menuItemName);
  out.append(entryLinesAfterName);
}

namespace {
// Where the digits of toolCount begin: 12 bytes into the line after the first exact line
// "[ToolsInfo]", when that line begins with "ToolCount = " and exactly the count's digits,
// followed by no further digit; false otherwise.
bool countDigitsAt(std::string_view file, std::int32_t toolCount, std::size_t& digitsAt) {
  std::size_t pos = textStart(file);
  bool found = false;
  while (pos < file.size()) {
    if (readLineAt(file, pos) == infoHeader) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  Text start(countPrefix);
  start.appendNumber(toolCount);
  std::string_view rest = file.substr(pos);
  if (!rest.starts_with(start.view()) ||
      (rest.size() > start.size() && isDigit(rest[start.size()])))
    return false;
  digitsAt = pos + countPrefix.size();
  return true;
}
}  // namespace

void planEdit(ToolsEdit& edit, std::string_view file, std::int32_t toolCount,
              std::string_view lwFolder) {
  // Without apply the other fields say nothing; with it, each is set below.
  edit.apply = false;
  // A count that is not a plain number, or one that cannot grow, is not touched.
  if (toolCount < 0 || toolCount == 0x7FFFFFFF) return;
  // The channel positions are 32-bit.
  if (file.size() > 0x7FFFFFFFu) return;

  std::size_t digitsAt = 0;
  if (!countDigitsAt(file, toolCount, digitsAt)) return;

  std::int32_t newCount = toolCount + 1;
  edit.digitsOffset = static_cast<std::uint32_t>(digitsAt);
  edit.oldDigits = static_cast<std::uint32_t>(decimalDigits(static_cast<std::uint32_t>(toolCount)));
  edit.newDigits.clear();
  edit.newDigits.appendNumber(newCount);
  edit.shift = edit.newDigits.size() > edit.oldDigits;
  edit.lineEndFirst = file.back() != '\n';
  entryBlock(edit.entry, numberedFromZero(file) ? toolCount : newCount, lwFolder);
  edit.apply = true;
}

void applyEdit(Text& out, std::string_view file, const ToolsEdit& edit) {
  out.assign(file);
  if (!edit.apply) return;
  std::size_t p = edit.digitsOffset;
  out.truncate(p);
  out.append(edit.newDigits);
  // Without a shift the new digits take the old ones' place exactly; with one, the rest follows
  // them unchanged.
  out.append(file.substr(p + edit.oldDigits));
  if (edit.lineEndFirst) out.append(lineEnd);
  out.append(edit.entry);
}

namespace {
// The rename of a LibWeave group at "Tool_<count>" into the missing "Tool_<count - 1>" of a file
// numbered from 0, where the editor reads it; false when that does not apply.
bool movedIntoGap(Text& out, std::string_view file, std::int32_t count, std::int32_t number) {
  if (number < 1 || number != count) return false;
  std::string_view text = PreferenceScan::textOf(file);
  auto base = static_cast<std::size_t>(text.data() - file.data());
  if (!hasGroup(text, 0) || hasGroup(text, count - 1)) return false;
  std::size_t pos = 0, at = 0;
  if (!findHeader(text, number, pos, at)) return false;
  std::size_t digitsAt = base + at + 1 + (sizeof groupPrefix - 1);
  out.assign(file.substr(0, digitsAt));
  out.appendNumber(number - 1);
  out.append(file.substr(
      digitsAt + static_cast<std::size_t>(decimalDigits(static_cast<std::uint32_t>(number)))));
  return true;
}
}  // namespace

bool registration(Text& out, std::string_view file, bool exists, std::string_view lwFolder) {
  if (!exists) file = emptyFile;
  ScannedPreferences prefs(file);
  std::int32_t toolCount = registeredCount(prefs);
  if (exists) {
    Text command(lwFolder);
    command.append(mainProgram);
    std::int32_t number = lowestGroupWith(prefs, file, toolCount, commandKey, command);
    if (number != noGroup) return movedIntoGap(out, file, toolCount, number);
  }
  ToolsEdit edit;
  planEdit(edit, file, toolCount, lwFolder);
  if (!edit.apply && exists) return false;
  applyEdit(out, file, edit);
  return true;
}

namespace {
bool isSeparatorLine(std::string_view file, std::size_t lineStart, std::size_t lineEndAt) {
  std::string_view line = file.substr(lineStart, lineEndAt - lineStart);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line == separatorLine;
}

// The start of the run of ";" lines that directly precede the line at lineStart (the comment
// lines the editor and the registration write before each group).
std::size_t separatorsBefore(std::string_view file, std::size_t lineStart, std::size_t floor) {
  while (lineStart > floor) {
    std::size_t previousEnd = lineStart - 1;  // its LF
    if (file[previousEnd] != '\n') break;
    std::size_t previousStart = file.rfind('\n', previousEnd == 0 ? 0 : previousEnd - 1);
    previousStart = previousStart == std::string_view::npos || previousStart < floor
                        ? floor
                        : previousStart + 1;
    if (previousStart >= previousEnd + 1 || !isSeparatorLine(file, previousStart, previousEnd))
      break;
    lineStart = previousStart;
  }
  return lineStart;
}

// Copies file into out while applying edits in file order: splice(at, length, replacement).
class Splicer {
 public:
  Splicer(Text& out, std::string_view file) : out_(out), file_(file) { out_.clear(); }
  void replace(std::size_t at, std::size_t length, std::string_view with) {
    out_.append(file_.substr(pos_, at - pos_));
    out_.append(with);
    pos_ = at + length;
  }
  void finish() { out_.append(file_.substr(pos_)); }
  std::size_t position() const { return pos_; }

 private:
  Text& out_;
  std::string_view file_;
  std::size_t pos_ = 0;
};
}  // namespace

bool unregistration(Text& out, std::string_view file, std::string_view command) {
  ScannedPreferences prefs(file);
  std::int32_t count = registeredCount(prefs);
  if (count < 1) return false;
  std::int32_t number = lowestGroupWith(prefs, file, count, commandKey, command);
  std::size_t digitsAt = 0;
  if (number == noGroup || !countDigitsAt(file, count, digitsAt)) return false;

  const std::string_view text = PreferenceScan::textOf(file);
  const auto base = static_cast<std::size_t>(text.data() - file.data());
  // The group's lines: its header (the first one of its name) up to the next line that begins
  // with '[', with the ";" lines before each of the two.
  std::size_t pos = 0, at = 0;
  if (!findHeader(text, number, pos, at)) return false;
  std::size_t blockStart = separatorsBefore(file, base + at, base);
  std::size_t nextHeader = base + text.size();
  for (std::size_t next = pos; next < text.size();) {
    std::size_t lineStart = next;
    if (PreferenceScan::nextLine(text, next).starts_with('[')) {
      nextHeader = base + lineStart;
      break;
    }
  }
  std::size_t blockEnd = nextHeader == base + text.size()
                             ? file.size()
                             : separatorsBefore(file, nextHeader, base + at);
  if (digitsAt >= blockStart && digitsAt < blockEnd) return false;

  // The last group the count covers: "Tool_<count - 1>" where groups start at 0, else
  // "Tool_<count>".
  const std::int32_t lastCounted = numberedFromZero(file) ? count - 1 : count;
  Splicer splice(out, file);
  Text digits;
  bool countDone = false, blockDone = false;
  auto pendingBefore = [&](std::size_t offset) {
    for (;;) {
      std::size_t next = file.size() + 1;
      if (!countDone) next = digitsAt;
      if (!blockDone && blockStart < next) next = blockStart;
      if (next >= offset) return;
      if (next == digitsAt && !countDone) {
        digits.clear();
        digits.appendNumber(count - 1);
        splice.replace(digitsAt,
                       static_cast<std::size_t>(decimalDigits(static_cast<std::uint32_t>(count))),
                       digits);
        countDone = true;
      } else {
        splice.replace(blockStart, blockEnd - blockStart, {});
        blockDone = true;
      }
    }
  };
  pos = 0;
  for (std::int32_t n; (n = nextToolHeader(text, pos, anyNumber, at)) != noGroup;) {
    std::size_t header = base + at;
    pendingBefore(header + 1);
    // Removed already, or not among the groups after ours that the count covers.
    if (header < splice.position() || n <= number || n > lastCounted) continue;
    std::size_t numberAt = header + 1 + (sizeof groupPrefix - 1);
    digits.clear();
    digits.appendNumber(n - 1);
    splice.replace(numberAt, static_cast<std::size_t>(decimalDigits(static_cast<std::uint32_t>(n))),
                   digits);
  }
  pendingBefore(file.size() + 1);
  splice.finish();
  return true;
}

}  // namespace ToolsMenu
