// The token of the sibling application Draxe Console, read from its settings
// file under the home folder. The file belongs to the console: it is only read.
#pragma once

#include <optional>
#include <string>

namespace vantel {

// Where the console keeps its settings, relative to the home folder.
inline constexpr const char* kConsoleSettingsPath =
    "Library/Application Support/Draxe Console/console-settings.json";

// A settings file larger than this is not the console's.
inline constexpr size_t kConsoleSettingsLimit = 1 << 20;

// The settings file's path for a home folder, joined by the ordinary rule: one
// separator between them unless `home` ends with one; an empty home leaves the
// relative path.
std::string console_settings_path(const std::string& home);

// The "token" string of the settings file at `path`, or nothing when the file
// is missing, unreadable, no regular file, too large, not UTF-8, not one JSON
// value, or has no such string member.
std::optional<std::string> console_token_from(const std::string& path);

// The token for this process's HOME; the empty text on every failure.
std::string read_console_token();

}  // namespace vantel
