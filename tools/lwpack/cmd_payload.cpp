#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "pack/encode/code_page.h"
#include "pack/encode/payload_writer.h"
#include "tools/lwpack/commands.h"

namespace {
const char* const usageText =
    "usage: lwpack payload (--version TEXT | --version-file FILE) [--location URL]...\n"
    "                      (--pack FILE | DIR) -o OUT [--fast|--best] [--jobs N] [--codepage N]\n"
    "Lays out an installer payload: the version text, the download locations, the number of\n"
    "file records and the pack bytes. DIR is packed first (as 'lwpack pack DIR' does, with the\n"
    "same options); a pack FILE must not be damaged. The version text (or the whole content of\n"
    "the version file, which may be empty) and the locations are UTF-8 and are written in the\n"
    "code page, like the names.\n";
}

int cmdPayload(Args args) {
  PayloadLayout header;
  // Kept apart from the text itself, since an empty version text is valid and must not look like a
  // missing one.
  bool haveVersion = false;
  const char* packFile = nullptr;
  const char* versionFile = nullptr;
  const char* dir = nullptr;
  const char* out = nullptr;
  PackOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // An option that needs a value but stands last matches no branch below and is reported as
    // unexpected.
    bool hasValue = i + 1 < args.size();
    int error = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(usageText, stdout);
      return 0;
    } else if (takePackOption(args, i, options, error)) {
      if (error) return error;
    } else if (a == "--version" && hasValue) {
      header.versionText = args[++i];
      haveVersion = true;
    } else if (a == "--version-file" && hasValue) {
      versionFile = args[++i];
      haveVersion = true;
    } else if (a == "--location" && hasValue) {
      header.downloadLocations.emplace_back(args[++i]);
    } else if (a == "--pack" && hasValue) {
      packFile = args[++i];
    } else if (a == "-o" && hasValue) {
      out = args[++i];
    } else if (!a.empty() && a[0] != '-' && !dir) {
      dir = args[i];
    } else {
      std::fprintf(stderr, "lwpack payload: unexpected argument '%s'\n", args[i]);
      std::fputs(usageText, stderr);
      return 2;
    }
  }
  // The two null tests are equal when both a pack file and a folder are given or neither is;
  // exactly one is required.
  if (!haveVersion || !out || (packFile == nullptr) == (dir == nullptr)) {
    std::fputs(usageText, stderr);
    return 2;
  }
  // When both version options are given, the file wins whatever their order, as it replaces the
  // text here.
  if (versionFile) {
    // A file carries any text whole, the empty one and one with ';' or quotes too, past the
    // build tool's list splitting and the shell.
    std::vector<unsigned char> text;
    if (!readWholeFile(versionFile, "version file", text)) {
      discardOutput(out);
      return 3;
    }
    header.versionText.assign(text.begin(), text.end());
  }
  std::vector<unsigned char> pack;
  if (packFile) {
    if (!readWholeFile(packFile, "pack", pack)) {
      discardOutput(out);
      return 3;
    }
  } else if (int code = packFolder("payload", dir, options, pack)) {
    discardOutput(out);
    return code;
  }
  // Counted from the pack bytes themselves, so a freshly packed folder goes through the same
  // damage check as a given file.
  if (!countFileRecords(pack, header.fileCount)) {
    discardOutput(out);
    return 1;
  }
  // The installer shows and stores these texts as they stand, in the system's code page.
  auto convert = [&](std::string& text, const char* what) {
    std::optional<std::string> converted = CodePage::fromUtf8(text, options.codePage);
    if (!converted) {
      std::fprintf(stderr, "lwpack payload: the %s \"%s\" %s code page %d\n", what, text.c_str(),
                   CodePage::decodeUtf8(text) ? "cannot be written in" : "is not valid UTF-8 for",
                   options.codePage);
      return false;
    }
    text = *converted;
    return true;
  };
  bool textsOk = convert(header.versionText, "version text");
  // convert stands left of && so that it runs for each location even after a failure, and one run
  // reports all the texts that cannot be converted.
  for (std::string& url : header.downloadLocations) textsOk = convert(url, "location") && textsOk;
  if (!textsOk) {
    discardOutput(out);
    return 1;
  }
  std::vector<std::uint8_t> payload = layoutInstallPayload(header, pack);
  // An empty result is the layout's refusal. Command-line texts end at their zero byte, so a
  // version file is the way one gets in.
  if (payload.empty()) {
    std::fprintf(stderr, "lwpack payload: a text holds a zero byte\n");
    return 2;
  }
  return writeWholeFile(out, payload.data(), payload.size()) ? 0 : 3;
}
