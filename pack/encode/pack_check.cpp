/*
 * Reads a pack image record by record and turns each departure from the expected form into a line
 * of text. PackCheck::run keeps the folder paths, the file paths and the case-folded paths it has
 * met, and tests each record against those before it, so a folder record has to precede what lies
 * in the folder. A damaged image ends the walk early, and the reader's final status becomes the
 * last problem after the loop.
 */
#include "pack/encode/pack_check.h"

#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "pack/encode/code_page.h"
#include "pack/encode/pack_writer.h"
#include "pack/windows_names.h"

namespace {
std::string at(const PackEntryInfo& e) {
  return "entry at byte " + std::to_string(e.offset);
}

std::string_view decodeStatusText(DecodeStatus s) {
  switch (s) {
    // A badBlock with decode status ok is a block that decoded without error but to the wrong
    // size, hence this text.
    case DecodeStatus::ok: return "decodes to another size than the entry's";
    case DecodeStatus::missingBuffer: return "missing buffer";
    case DecodeStatus::badTag: return "not a JC block";
    case DecodeStatus::truncated: return "stream ends before its end code";
    case DecodeStatus::overflow: return "stream writes past the entry's size";
    case DecodeStatus::badDistance: return "match reaches before the first byte";
    case DecodeStatus::badLiteral: return "literal before any width code";
    case DecodeStatus::badDistanceBits: return "bad distance width";
    case DecodeStatus::badGamma: return "gamma number too large";
    case DecodeStatus::checksumMismatch: return "checksum mismatch";
  }
  return "unknown";
}

// The folder part of a path, with its backslash ("" at the top).
std::string_view folderOf(std::string_view path) {
  std::size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}
}  // namespace

PackCheck PackCheck::run(std::span<const std::uint8_t> pack, bool keepData,
                         std::uint32_t entryLimit, int codePage) {
  PackCheck check;
  MemorySource memory{pack.data(), pack.size(), 0};
  PackReader reader;
  reader.setEntryLimit(entryLimit);
  reader.open(memoryByteSource(memory));
  PackRecordWalker walker(reader);
  std::set<std::string, std::less<>> folders;
  std::set<std::string, std::less<>> files;
  std::map<std::u32string, std::string> folded;  // path without letter case -> path

  auto problem = [&](const PackEntryInfo& e, std::string_view path, std::string_view what) {
    std::string text = at(e);
    if (!path.empty()) text += " (" + std::string(path) + ")";
    text += ": ";
    text += what;
    check.problems.push_back(std::move(text));
  };

  for (;;) {
    PackRecord r = walker.next();
    if (r.kind == PackRecordKind::end) break;
    CheckedRecord rec;
    rec.kind = r.kind;
    rec.path = std::string(r.path);
    rec.entry = reader.lastEntry();
    std::string_view path = r.path;
    if (r.kind == PackRecordKind::folder) {
      std::size_t expected = packFolderTag.size() + 1 + r.path.size() + 1;
      if (rec.entry.unpackedSize != expected)
        problem(rec.entry, path, "folder record is not DIR, its path and a zero byte");
      if (path.empty() || path.back() != '\\') {
        problem(rec.entry, path, "folder path does not end with a backslash");
      } else {
        // From here on path lacks the closing backslash while rec.path keeps it, and the lookups
        // below depend on which of the two they are given.
        path.remove_suffix(1);
      }
    } else {
      ++check.fileCount;
      if (walker.nameEntrySize() != r.path.size() + 1)
        problem(rec.entry, path, "name entry is not its name and a zero byte");
      if (!path.empty() && path.back() == '\\')
        problem(rec.entry, path, "file name ends with a backslash");
      if (keepData) rec.data.assign(r.data, r.data + r.size);
    }
    std::optional<std::string> text;
    // The first test to fail ends the chain, so the letter-case and parent tests run only on a
    // path that passed the others and has a UTF-8 form in text.
    if (const char* why = PackNames::pathProblem(path)) {
      problem(rec.entry, rec.path, why);
    } else if (const char* bad = WindowsNames::pathProblem(rec.path)) {
      problem(rec.entry, rec.path, bad);
    } else if (!(text = CodePage::toUtf8(path, codePage))) {
      problem(rec.entry, rec.path, "name is not text of code page " + std::to_string(codePage));
    } else {
      auto [twin, inserted] =
          folded.emplace(CodePage::foldCase(*CodePage::decodeUtf8(*text)), std::string(path));
      if (!inserted && twin->second != path)
        problem(rec.entry, rec.path, "differs only in letter case from " + twin->second);
      std::string_view parent = folderOf(path);
      if (!parent.empty() && !folders.count(parent))
        problem(rec.entry, rec.path, "its folder has no folder record before it");
    }
    if (r.kind == PackRecordKind::folder) {
      // A folder with a name problem is still entered, so the records inside it can find their
      // parent.
      if (!folders.insert(rec.path).second) problem(rec.entry, rec.path, "folder listed twice");
      if (files.count(std::string(path))) problem(rec.entry, rec.path, "folder has a file's name");
    } else {
      if (!files.insert(rec.path).second) problem(rec.entry, rec.path, "file listed twice");
      // The set holds folder paths with their backslash, so one is added to look up a folder of
      // the same name.
      if (folders.count(rec.path + '\\')) problem(rec.entry, rec.path, "file has a folder's name");
    }
    check.records.push_back(std::move(rec));
  }

  check.status = reader.status();
  check.damaged = reader.failed();
  const PackEntryInfo& last = reader.lastEntry();
  // Damage takes precedence: a name entry whose data entry was lost to it gets no problem of its
  // own.
  if (check.damaged) {
    std::string what(packStatusText(check.status));
    if (check.status == PackStatus::badBlock)
      what += std::string(": ") + std::string(decodeStatusText(last.decode));
    problem(last, "", what);
  } else if (walker.droppedRecord()) {
    problem(last, walker.droppedName(), "name entry without its data entry at the end of the pack");
  }
  return check;
}
