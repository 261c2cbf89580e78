#include "app/options.h"

#include "app/installer_state.h"

namespace {
constexpr std::size_t keyLength = 10;
}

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
  std::string_view key = argument.substr(0, keyLength);
  std::string_view value =
      argument.size() > keyLength ? argument.substr(keyLength) : std::string_view();
  if (key == "/PBFOLDER:") {
    state.pbFolder.assign(value);
  } else if (key == "/LWFOLDER:") {
    state.lwFolder.assign(value);
  } else if (key == "/AUTOINSTA") {
    state.autoInstall = 1;
  } else if (key == "/VIEWREADM") {
    state.viewReadme = 1;
  } else if (key == "/LAUNCHLWM") {
    state.launchManager = 1;
  } else if (key == "/LANGUAGE:") {
    state.helpLanguages.append(value);
  } else if (key == "/WRITELOG:") {
    state.logFile.assign(value);
  }
}

void readOptions(InstallerState& state, ParameterReader& parameters) {
  for (std::string_view p = parameters.next(); !p.empty(); p = parameters.next())
    applyOption(state, p);
}
