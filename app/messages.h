// The installer's fixed texts, each in one place.
#pragma once

namespace msg {
inline constexpr const char errorBoxTitle[] = "LibWeave Error";
inline constexpr const char pbFolderMissing[] =
    "PureBasic directory does not exist. Installation failed.";
inline constexpr const char tempFileFailed[] =
    "Unable to create temporary file. Installation failed.";
inline constexpr const char invalidPackFile[] = "Invalid pack file.";
inline constexpr const char invalidPack[] = "Installation failed: invalid LibWeave pack.";
inline constexpr const char readmeFailed[] = "Can't open the README file.";
}  // namespace msg
