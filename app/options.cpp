#include "app/options.h"

#include "app/installer_state.h"

namespace {
constexpr std::size_t keyLength = 10;
// The option keys, keyLength bytes each, one after the other in the order of their numbers.
constexpr char optionKeys[] =
    "/PBFOLDER:/LWFOLDER:/AUTOINSTA/VIEWREADM/LAUNCHLWM/LANGUAGE:/WRITELOG:";
enum : std::size_t {
  pbFolderOption,
  lwFolderOption,
  autoInstallOption,
  viewReadmeOption,
  launchManagerOption,
  languageOption,
  writeLogOption,
  optionCount
};
static_assert(sizeof optionKeys - 1 == optionCount * keyLength);
}  // namespace

ParameterReader::ParameterReader(std::string_view commandLine) : line_(commandLine) {
  token();  // the program's own path
}

std::string_view ParameterReader::token() {
  while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  if (pos_ >= line_.size()) return {};
  std::size_t start;
  std::size_t end;
  if (line_[pos_] == '"') {
    start = pos_ + 1;
    end = line_.find('"', start);
    if (end == std::string_view::npos) end = line_.size();
    pos_ = end < line_.size() ? end + 1 : end;
  } else {
    start = pos_;
    end = line_.find(' ', start);
    if (end == std::string_view::npos) end = line_.size();
    pos_ = end;
  }
  return line_.substr(start, end - start);
}

std::string_view ParameterReader::next() {
  return token();
}

void applyOption(InstallerState& state, std::string_view argument) {
  // Shorter than a key: it equals none of them.
  if (argument.size() < keyLength) return;
  std::string_view key(argument.data(), keyLength);
  std::string_view value(argument.data() + keyLength, argument.size() - keyLength);
  std::size_t option = 0;
  while (option < optionCount &&
         key != std::string_view(optionKeys + option * keyLength, keyLength))
    ++option;
  switch (option) {
    case pbFolderOption: state.pbFolder.assign(value); break;
    case lwFolderOption: state.lwFolder.assign(value); break;
    case autoInstallOption: state.autoInstall = 1; break;
    case viewReadmeOption: state.viewReadme = 1; break;
    case launchManagerOption: state.launchManager = 1; break;
    case languageOption: state.helpLanguages.append(value); break;
    case writeLogOption: state.logFile.assign(value); break;
    default: break;
  }
}

void readOptions(InstallerState& state, ParameterReader& parameters) {
  for (std::string_view p = parameters.next(); !p.empty(); p = parameters.next())
    applyOption(state, p);
}
