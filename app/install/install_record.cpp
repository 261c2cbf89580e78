#include "app/install/install_record.h"

#include "app/transaction/journal.h"
#include "pack/payload_seal.h"
#include "runtime/name_set.h"
#include "runtime/preference_scan.h"

namespace InstallRecord {

namespace {
constexpr std::string_view lineEnd = "\r\n";
constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHex(Text& out, std::uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) out.append(hexDigits[(value >> shift) & 0xF]);
}

// Eight upper-case hexadecimal digits.
bool readHex(std::string_view s, std::uint32_t& value) {
  if (s.size() != 8) return false;
  value = 0;
  for (char c : s) {
    std::uint32_t d = 0;
    while (hexDigits[d] != c)
      if (++d == 16) return false;
    value = value << 4 | d;
  }
  return true;
}

// Decimal digits without a sign or leading zeros, at most 2^32 - 1.
bool readSize(std::string_view s, std::uint32_t& value) {
  if (s.empty() || s.size() > 10 || (s[0] == '0' && s.size() > 1)) return false;
  std::uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
    // 4294967295 is the largest: 429496729 tens and at most 5.
    if (n > 429496729u || (n == 429496729u && digit > 5)) return false;
    n = n * 10 + digit;
  }
  value = n;
  return true;
}

bool isFileKind(char c) {
  return c == fileLine || c == leftOverLine || c == helperLine || c == movedHelpLine;
}
bool isTextKind(char c) {
  return c == versionLine || c == pbFolderLine || c == toolsFileLine || c == commandLine ||
         c == folderLine;
}

// One line of a known kind and form; the check line is not one of them.
bool parseLine(std::string_view line, RecordLine& out) {
  out = RecordLine{};
  if (line.empty()) return false;
  out.kind = line[0];
  if (line.size() == 1) return out.kind == toolsCreatedLine || out.kind == versionLine;
  if (line[1] != ' ') return false;
  std::string_view rest = line.substr(2);
  if (isTextKind(out.kind)) {
    out.text = rest;
    return !rest.empty() || out.kind == versionLine;
  }
  if (!isFileKind(out.kind)) return false;
  std::size_t a = rest.find(' ');
  if (a == std::string_view::npos || !readSize(rest.substr(0, a), out.size)) return false;
  rest.remove_prefix(a + 1);
  std::size_t b = rest.find(' ');
  if (b == std::string_view::npos || !readHex(rest.substr(0, b), out.crc)) return false;
  out.text = rest.substr(b + 1);
  return !out.text.empty();
}

std::uint32_t crcOf(std::string_view bytes) {
  return crc32Update(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The text of the first line of this kind; empty when there is none.
std::string_view firstText(std::string_view record, char kind) {
  std::size_t pos = 0;
  RecordLine line;
  while (nextRecordLine(record, pos, line))
    if (line.kind == kind) return line.text;
  return {};
}
}  // namespace

std::string_view lastText(std::string_view record, char kind) {
  std::string_view text;
  std::size_t pos = 0;
  RecordLine line;
  while (nextRecordLine(record, pos, line))
    if (line.kind == kind) text = line.text;
  return text;
}

bool listsLine(std::string_view record, char kind, std::string_view text) {
  std::size_t pos = 0;
  RecordLine line;
  while (nextRecordLine(record, pos, line))
    if (line.kind == kind && PreferenceScan::sameName(line.text, text)) return true;
  return false;
}

void carryCreated(Text& record, std::string_view olderRecord) {
  if (!readRecord(olderRecord)) return;
  std::string_view tools = firstText(record.view(), toolsFileLine);
  if (listsLine(olderRecord, toolsCreatedLine, {}) && !tools.empty() &&
      PreferenceScan::sameName(firstText(olderRecord, toolsFileLine), tools))
    appendTextOnce(record, toolsCreatedLine, {});
  std::size_t pos = 0;
  RecordLine line;
  while (nextRecordLine(olderRecord, pos, line))
    if (line.kind == folderLine) appendTextOnce(record, folderLine, line.text);
}

void startRecord(Text& record) {
  InstallJournal::startCrLfText(record, recordHead);
}

void appendText(Text& record, char kind, std::string_view text) {
  InstallJournal::appendKindLine(record, kind, text);
}

void appendTextOnce(Text& record, char kind, std::string_view text) {
  if (!listsLine(record.view(), kind, text)) appendText(record, kind, text);
}

void appendFile(Text& record, char kind, std::uint32_t size, std::uint32_t crc,
                std::string_view path) {
  record.append(kind);
  record.append(' ');
  record.appendNumber(size);
  record.append(' ');
  appendHex(record, crc);
  record.append(' ');
  record.append(path);
  record.append(lineEnd);
}

void sealRecord(Text& record) {
  std::uint32_t crc = crcOf(record.view());
  record.append(checkLine);
  record.append(' ');
  appendHex(record, crc);
  record.append(lineEnd);
}

bool readRecord(std::string_view record) {
  std::size_t pos = 0;
  std::string_view line;
  if (!InstallJournal::openCrLfText(record, recordHead, pos)) return false;
  RecordLine parsed;
  for (;;) {
    std::size_t start = pos;
    if (!InstallJournal::nextCrLfLine(record, pos, line)) return false;  // no check line
    if (!line.empty() && line[0] == checkLine) {
      std::uint32_t crc = 0;
      return pos == record.size() && line.size() == 10 && line[1] == ' ' &&
             readHex(line.substr(2), crc) && crc == crcOf(record.substr(0, start));
    }
    if (!parseLine(line, parsed)) return false;
  }
}

bool nextRecordLine(std::string_view record, std::size_t& pos, RecordLine& line) {
  std::string_view text;
  if (pos == 0 && !InstallJournal::nextCrLfLine(record, pos, text)) return false;  // the head line
  while (InstallJournal::nextCrLfLine(record, pos, text)) {
    if (!text.empty() && text[0] == checkLine) return false;
    if (parseLine(text, line)) return true;
  }
  return false;
}

bool moveFileLine(Text& record, std::string_view from, std::string_view to) {
  if (!readRecord(record.view())) return false;
  // The check line is the last one: "K" and eight digits, CR LF.
  std::string_view text = record.view().substr(0, record.size() - 12);
  Text moved;
  std::size_t pos = 0;
  std::string_view line;
  RecordLine parsed, file;
  while (InstallJournal::nextCrLfLine(text, pos, line)) {
    if (parseLine(line, parsed) && parsed.kind == fileLine &&
        PreferenceScan::sameName(parsed.text, from)) {
      file = parsed;
      continue;
    }
    moved.append(line);
    moved.append(lineEnd);
  }
  if (file.kind == 0) return false;
  appendFile(moved, movedHelpLine, file.size, file.crc, to);
  sealRecord(moved);
  record = static_cast<Text&&>(moved);
  return true;
}

void carryLeftOvers(Text& record, std::string_view olderRecord) {
  if (!readRecord(olderRecord)) return;
  // The names both records list, each asked in constant time: an add-on of thousands of files
  // would otherwise walk the new record once for each of the older one's lines. The set views the
  // older record's lines and a copy of the new record's, which stay where they are while lines
  // are appended to the new one. A helper library and a file below lwFolder never share a name
  // (they lie in different folders), so one set holds both.
  std::size_t lines = 0;
  for (char c : record.view()) lines += c == '\n';
  for (char c : olderRecord) lines += c == '\n';
  NameSet names(lines);
  Text own;
  bool indexed = names.ready() && own.assign(record.view());
  std::size_t pos = 0;
  RecordLine line;
  while (indexed && nextRecordLine(own.view(), pos, line))
    if (line.kind == helperLine || line.kind == fileLine || line.kind == leftOverLine)
      names.exchange(line.text, 0);
  pos = 0;
  while (nextRecordLine(olderRecord, pos, line)) {
    // A helper library of the older version in PureBasic's folders stays one; a file below
    // lwFolder is a left-over unless the new record lists it as a file of either kind.
    bool helper = line.kind == helperLine;
    if (!helper && line.kind != fileLine && line.kind != leftOverLine) continue;
    char kind = helper ? helperLine : leftOverLine;
    if (indexed ? names.exchange(line.text, 0) != NameSet::none
                : listsLine(record.view(), kind, line.text) ||
                      (!helper && listsLine(record.view(), fileLine, line.text)))
      continue;
    appendFile(record, kind, line.size, line.crc, line.text);
  }
}

}  // namespace InstallRecord
