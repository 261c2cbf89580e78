#include "tools/lwpack/pack_input.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "pack/encode/code_page.h"
#include "tools/lwpack/commands.h"

// For display only: bytes that do not convert are returned unchanged, so the result is not certain
// to be UTF-8.
std::string shownText(const std::string& bytes, int codePage) {
  std::optional<std::string> utf8 = CodePage::toUtf8(bytes, codePage);
  return utf8 ? *utf8 : bytes;
}

int loadPackInput(const char* command, const char* path, int codePage, PackInput& input) {
  if (!readWholeFile(path, "pack", input.bytes)) return 3;
  // A view, not a copy: it points into input.bytes, which must stay alive and unchanged while the
  // pack is used. A copied PackInput would still point into the original's bytes.
  input.pack = input.bytes;
  // For a plain pack the whole file is the pack; installer stays false and header keeps its
  // defaults.
  if (!isProgramFile(input.bytes)) return 0;
  input.installer = true;
  SealedPayload found = findInstallerPayload(input.bytes);
  if (found.result == SealSearch::none) {
    std::fprintf(stderr,
                 "lwpack %s: %s: a program without a sealed LibWeave payload (no payload seal "
                 "found)\n",
                 command, path);
    return 1;
  }
  if (found.result == SealSearch::damaged) {
    std::fprintf(stderr,
                 "lwpack %s: %s: damaged installer: the payload sealed at byte %zu does not "
                 "match its checksum\n",
                 command, path, found.sealOffset);
    return 1;
  }
  // The header is read only after both failed searches have returned, so its fields come from a
  // payload whose seal matched.
  input.header = readPayloadHeader(found.payload);
  input.pack = input.header.pack;
  const PayloadHeader& h = input.header;
  std::printf("installer: payload of %zu bytes sealed at byte %zu, pack of %zu bytes\n",
              found.payload.size(), found.sealOffset, h.pack.size());
  std::printf("version: %s\n", shownText(h.versionText, codePage).c_str());
  std::printf("locations: %" PRId32 "\n", h.locationCount);
  for (const std::string& url : h.downloadLocations)
    std::printf("  %s\n", shownText(url, codePage).c_str());
  std::printf("file count: %s\n", h.fileCountText.c_str());
  return 0;
}

PackCheck checkPackInput(const PackInput& input, bool keepData, int codePage) {
  PackCheck check = PackCheck::run(input.pack, keepData, 0x7FFFFFFF, codePage);
  if (!input.installer) return check;
  const PayloadHeader& h = input.header;
  auto notText = [&](const std::string& text) { return !CodePage::toUtf8(text, codePage); };
  if (notText(h.versionText))
    check.problems.push_back("payload: the version text is not text of code page " +
                             std::to_string(codePage));
  for (const std::string& url : h.downloadLocations)
    if (notText(url))
      check.problems.push_back("payload: the location " + url + " is not text of code page " +
                               std::to_string(codePage));
  // Compared as text, not as numbers: with 12 file records only "12" passes, and "012" is
  // reported.
  if (h.fileCountText != std::to_string(check.fileCount))
    check.problems.push_back("payload: the file count " + h.fileCountText + " is not the pack's " +
                             std::to_string(check.fileCount) + " file records");
  return check;
}
