#include "app/program/options.h"

#include "app/program/installer_state.h"

namespace {
constexpr std::size_t keyLength = 10;
// The option keys, keyLength bytes each, one after the other in the order of their numbers: the
// three that set a text of the state, the one that adds a help language, the three flags.
constexpr char optionKeys[] =
    "/PBFOLDER:/LWFOLDER:/WRITELOG:/LANGUAGE:/AUTOINSTA/VIEWREADM/LAUNCHLWM";
enum : std::size_t { languageOption = 3, firstFlagOption, optionCount = firstFlagOption + 3 };
static_assert(sizeof optionKeys - 1 == optionCount * keyLength);
constexpr Text InstallerState::*textOptions[languageOption] = {
    &InstallerState::pbFolder, &InstallerState::lwFolder, &InstallerState::logFile};
constexpr int InstallerState::*flagOptions[optionCount - firstFlagOption] = {
    &InstallerState::autoInstall, &InstallerState::viewReadme, &InstallerState::launchManager};
}  // namespace

ParameterReader::ParameterReader(std::string_view commandLine) : line_(commandLine) {
  next();  // the program's own path
}

std::string_view ParameterReader::next() {
  while (pos_ < line_.size() && line_[pos_] == ' ') ++pos_;
  if (pos_ >= line_.size()) return {};
  // A quoted token runs to the closing quote, which is passed over; any other to the next space.
  bool quoted = line_[pos_] == '"';
  std::size_t start = pos_ + quoted;
  std::size_t end = line_.find(quoted ? '"' : ' ', start);
  if (end == std::string_view::npos) end = line_.size();
  pos_ = end + (quoted && end < line_.size());
  return {line_.data() + start, end - start};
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
  if (option < languageOption)
    (state.*textOptions[option]).assign(value);
  else if (option == languageOption)
    state.helpLanguages.append(value);
  else if (option < optionCount)
    state.*flagOptions[option - firstFlagOption] = 1;
}

void readOptions(InstallerState& state, ParameterReader& parameters) {
  for (std::string_view p = parameters.next(); !p.empty(); p = parameters.next())
    applyOption(state, p);
}
