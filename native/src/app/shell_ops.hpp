// The shell's own operations that the page may use besides the commands: file
// system inside the permitted scope, the home folder, the program's name and
// version, the opener and the X primary selection. They are rows like the
// commands', on the file lane (the selection's read, which waits for another
// program, answers asynchronously) and for the main window only. The window operations are declared in
// window_ops.hpp and performed by the window shell.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/commands.hpp"

namespace vantel {

// Every operation of the shell's own is named under this prefix.
inline constexpr std::string_view kShellPrefix = "shell.";

// The folders the page's file operations may reach: $HOME/Projects and all
// below it, and the sibling console application's folder itself.
class FileScope {
public:
    explicit FileScope(std::filesystem::path home);

    const std::filesystem::path& home() const { return m_home; }

    // Resolves a page path (relative to the home folder; "" is the home folder)
    // through "..", symbolic links and path components. Returns the resolved
    // path when it lies inside the scope.
    std::optional<std::filesystem::path> resolve(std::string_view page_path) const;

private:
    std::filesystem::path m_home;
    std::filesystem::path m_projects;
    std::filesystem::path m_console;
};

// A scheme whose addresses the opener hands to the system's default
// application.
struct OpenerScheme {
    // In lower case, without the colon.
    std::string_view name;
    // A web address must name a host (the "//" after the colon), and a view may
    // show it itself; a mail or phone address only the system opens.
    bool web;
};

// What the opener takes. The page's click rule for outside links and the views'
// navigation rules hand on what this list names, so they read it from here.
inline constexpr std::array<OpenerScheme, 4> kOpenerSchemes{{
    {"http", true},
    {"https", true},
    {"mailto", false},
    {"tel", false},
}};

// Whether the opener may open `url`: an address of one of kOpenerSchemes, in
// any ASCII case, and for a web address with the "//" of its host.
bool opener_allows(std::string_view url);

// Whether `lower_scheme` is one of the opener's schemes that no view shows, so
// that its addresses always go to the system: mail and phone links.
bool opens_only_outside(std::string_view lower_scheme);

// The file, path, app and opener operations over `scope`, which must outlive
// the rows.
CommandRows shell_operations(const FileScope& scope);

// The records the operations answer with: a folder's entry, a path's
// status and the program's name and version.
Seam shell_seam();

}  // namespace vantel
