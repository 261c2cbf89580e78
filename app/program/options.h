// Command-line options.
//
// ParameterReader splits a command-line text into tokens the way the installer always has:
// runs of spaces (byte 32 only) separate tokens; a token that begins with '"' runs to the next
// '"' (or the end) without the quotes, and the byte after the closing quote starts the next
// token even when it is not a space; any other token runs to the next space, quotes inside it
// being ordinary bytes. The first token (the program's own path) is never returned; next()
// gives the following tokens one by one and an empty view once they are used up. An empty quoted
// token also gives an empty view, which ends option reading.
//
// readOptions applies the option table: the first ten bytes of each argument are compared
// exactly, with case, with "/PBFOLDER:", "/LWFOLDER:", "/AUTOINSTA", "/VIEWREADM", "/LAUNCHLWM"
// "/LANGUAGE:" and "/WRITELOG:"; values are the bytes from the eleventh on, untrimmed; anything
// else is ignored. Options are never rejected. Pure: the views point into the command-line text.
#pragma once

#include <string_view>

struct InstallerState;

class ParameterReader {
 public:
  explicit ParameterReader(std::string_view commandLine);
  std::string_view next();

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

void applyOption(InstallerState& state, std::string_view argument);
void readOptions(InstallerState& state, ParameterReader& parameters);
