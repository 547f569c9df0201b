// Writing a text file for the page without changing what the operator did not
// edit: the file's owner, group, mode and hard links stay, a file the user may
// not write is left alone, and an interrupted save leaves no stray file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace vantel {

// Temporary files of a save are named ".NAME" followed by this and six letters
// or digits; leftovers of that pattern are removed at a later save in the folder.
inline constexpr std::string_view kSaveTempMark = ".vantel-";

// Whether the user may write the file at `path` itself, whose status is `st`;
// a save refuses a file for which this is false.
bool may_write(const std::filesystem::path& path, const struct stat& st);

struct WriteSteps {
    // Called once the new content is complete but before it replaces the
    // file, so a test can stop the save at its most delicate moment.
    std::function<void()> before_commit;
};

// Replaces the content of the file at `path` (a resolved path with no symbolic
// link in it) with `contents`, creating it when it does not exist. Returns the
// cause of a failure, as the system words it.
//
// The new content is written to an unnamed file in the same folder and renamed
// over the old one when that keeps the file as it was (one link, and an owner
// and group the new file can be given); otherwise the file is overwritten in
// place, after its old content has been copied aside.
std::optional<std::string> write_file_keeping(const std::filesystem::path& path, std::string_view contents,
                                              const WriteSteps& steps = {});

}  // namespace vantel
