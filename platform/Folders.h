#pragma once
// The user's and the program's folders, after the XDG base-directory rules.
// Every function reads the environment when called (nothing is cached), so a
// test can point HOME or the XDG variables at a temporary folder. Results carry
// no trailing "/".
//
//   application data   $XDG_CONFIG_HOME, else $HOME/.config
//   documents          XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
//                      (or of the environment), else $HOME/Documents
//   user data          $XDG_DATA_HOME, else $HOME/.local/share
//   program            the folder of the running executable
//   temporary          the system temporary folder (honours TMPDIR)
//   system             the program's own data folder of fallback profiles,
//                      LAB charts, report language files and marker files:
//                      $VEXO_SYSTEM_FOLDER; else the key "Folder" of section
//                      "System" in <application data>/MORVANE/Vexo.ini; else
//                      <program>/system when it exists; else
//                      <user data>/Vexo-Yarn/system

#include <string>

namespace platform {

// $HOME, else the password database's home folder, else "/".
std::string HomeFolder();
std::string AppDataFolder();
std::string DocumentsFolder();
std::string UserDataFolder();
std::string ProgramFolder();
std::string SystemTempFolderPath();
std::string SystemFolder();

// The one folder of everything the program keeps per user: "Vexo.ini",
// "Registry.ini" (recent files), the marker "unicode.txt", the weave and
// product sub-folders ("<app data>/MORVANE"). Every user of these files takes
// its name from here.
std::string ProductSettingsFolder();

// Creates a folder with all missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& folder);
bool DirectoryExists(const std::string& folder);
bool FileExists(const std::string& fileName);

} // namespace platform
