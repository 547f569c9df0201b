// The user's home folder, looked up one way for every part of the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vantel {

// $HOME when it is set and valid UTF-8 text; it may be empty. The engine
// paths, the dry run, the console's settings and the terminal's folder are
// built from this text.
std::optional<std::string> home_text();

// This user's entry in the password database: the home folder and the login
// shell as recorded there (either may be empty), absent without an entry.
struct UserEntry {
    std::optional<std::string> home;
    std::optional<std::string> shell;
};
UserEntry user_entry();

// The folder the page's paths are relative to: $HOME when it is not empty,
// else the password database's home folder, else "/".
std::filesystem::path home_folder();

}  // namespace vantel
