// Saving a file keeps what the save did not mean to change: the right to
// write it, its owner, group, mode and links, and a clean folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "app/file_write.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace vantel {
namespace {

// Uses lstat, so a symbolic link is described itself and not the file it names. A failed call
// records a test failure naming the path and still returns the zero-filled struct, so the checks
// that follow compare zeros instead of reading garbage.
struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Returns the bare names directly inside the folder, hidden dot files included, as a set so that
// comparisons ignore listing order. The tests compare it with the names they expect, which shows
// whether a save left a temporary or backup file behind.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Only an effective user id of 0 may give a file to another owner, so the cases that need that are
// skipped for other users.
bool running_as_root() { return ::geteuid() == 0; }

class FileWriteTest : public ::testing::Test {
protected:
    // Each test starts from notes.md holding "old\n" in a fresh temporary folder.
    void SetUp() override { file = dir.write("notes.md", "old\n"); }

    testing::TempDir dir;
    fs::path file;
};

TEST_F(FileWriteTest, AFileTheUserMayNotWriteIsLeftUntouched) {
    struct Case {
        const char* what;
        mode_t mode;
        bool other_owner;
    };
    // Each case takes away the right to write in a different way. The expected outcome is the same
    // for all of them: an error, and the file and folder exactly as they were.
    const Case cases[] = {
        {"read-only for everyone", 0444, false},
        {"read-only, of another user", 0444, true},
        {"no permissions at all", 0000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.other_owner && !running_as_root()) continue;
        // Each case gets its own folder, so the name check at the end of the loop sees only this
        // case's file.
        testing::TempDir fresh;
        fs::path target = fresh.write("notes.md", "old\n");
        if (c.other_owner) {
            // Hands the file to owner and group ids other than root's. This only runs as root,
            // because of the skip above.
            ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
        }
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        struct stat before = stat_of(target);

        auto error = write_file_keeping(target, "new\n");
        // The error text is the system's wording for the failed permission check, not a message of
        // the program's own.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, "Permission denied");
        struct stat after = stat_of(target);
        // The same inode, owner and mode show that the file was neither replaced by a new one nor
        // had its metadata changed.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        ::chmod(target.c_str(), 0644);
        EXPECT_EQ(testing::read_file(target), "old\n");
        EXPECT_EQ(names_in(fresh.path()), std::set<std::string>{"notes.md"});
    }
}

TEST_F(FileWriteTest, AFileOfAnotherUserKeepsItsOwnerGroupAndMode) {
    // A save that wrote a new file as root would show up here as a uid and gid of 0 instead of the
    // ones set below.
    if (!running_as_root()) GTEST_SKIP() << "only root can give a file to another user";
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(write_file_keeping(file, "new\n"), std::nullopt);
    struct stat after = stat_of(file);
    EXPECT_EQ(after.st_uid, 4321u);
    EXPECT_EQ(after.st_gid, 4322u);
    // Masking with 07777 compares the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(testing::read_file(file), "new\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"notes.md"});
}

TEST_F(FileWriteTest, TwoHardLinksStayOneFile) {
    fs::path other = dir / "same.md";
    fs::create_hard_link(file, other);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    struct stat before = stat_of(file);
    // Writing a longer text first and then a shorter one checks that the second save truncates:
    // "short\n" must be all that same.md holds, with no tail of "new and longer\n".
    ASSERT_EQ(write_file_keeping(file, "new and longer\n"), std::nullopt);
    ASSERT_EQ(write_file_keeping(file, "short\n"), std::nullopt);
    struct stat after = stat_of(file);
    // An unchanged inode and a link count of 2 mean that both names still point at one file, so
    // same.md reads the new content.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(testing::read_file(other), "short\n");
    // The copy of the old content made for the overwrite is gone again.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"notes.md", "same.md"}));
}

TEST_F(FileWriteTest, ANewFileIsCreatedAndAFolderIsRefused) {
    ASSERT_EQ(write_file_keeping(dir / "fresh.txt", "hello"), std::nullopt);
    EXPECT_EQ(testing::read_file(dir / "fresh.txt"), "hello");
    // A file that did not exist before is created with mode 0644.
    EXPECT_EQ(stat_of(dir / "fresh.txt").st_mode & 07777, 0644u);
    fs::create_directory(dir / "folder");
    // A path that names a folder is refused, and so is a path whose parent folder is missing,
    // which is not created. Both errors are the system's own text.
    EXPECT_EQ(write_file_keeping(dir / "folder", "x"), "Is a directory");
    EXPECT_EQ(write_file_keeping(dir / "none/fresh.txt", "x"), "No such file or directory");
}

// A save killed after writing its new content but before the rename leaves
// the old file as it was and nothing beside it.
TEST_F(FileWriteTest, AnInterruptedSaveLeavesNoStrayFile) {
    // The save runs in a forked child, so the kill ends only the child and not the test runner.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WriteSteps steps;
        // SIGKILL cannot be caught, so the save gets no chance to clean up after this point.
        steps.before_commit = [] { ::raise(SIGKILL); };
        write_file_keeping(file, "half done\n", steps);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFSIGNALED shows that the child died from the signal. A normal _exit(0) would mean the hook
    // never ran.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(testing::read_file(file), "old\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"notes.md"});
}

// Where a named temporary file was left (a file system without unnamed ones,
// or a kill between naming and renaming), the next save in the folder removes
// the old leftovers of our own pattern and nothing else.
TEST_F(FileWriteTest, LeftoversOfEarlierSavesGoAtTheNextSave) {
    // This leftover is backdated below, so it is old enough to be removed. The young one keeps its
    // fresh time and must stay, because a save that is still running may own it.
    fs::path old_leftover = dir.write(".other.txt.vantel-Ab12Cd", "stale");
    fs::path young_leftover = dir.write(".notes.md.vantel-Zz99yY", "in use");
    // A backup name, a name without the leading dot and a five-character suffix all fall outside
    // the pattern, so these three must all survive.
    dir.write(".notes.md.vantel-backup-Qq11Ww", "a copy to recover from");
    dir.write("notes.md.vantel-Ab12Cd", "not hidden: not ours");
    dir.write(".notes.md.vantel-Ab12C", "five letters: not ours");
    // utimensat takes the access time first and the modification time second; both are set one
    // hour back.
    struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old_leftover.c_str(), times, 0), 0);

    ASSERT_EQ(write_file_keeping(file, "new\n"), std::nullopt);
    // Only .other.txt.vantel-Ab12Cd is gone. An old leftover is removed even when it belongs to a
    // different file in the same folder.
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"notes.md", ".notes.md.vantel-Zz99yY", ".notes.md.vantel-backup-Qq11Ww",
                                     "notes.md.vantel-Ab12Cd", ".notes.md.vantel-Ab12C"}));
    // The young leftover is kept with its content unchanged, not merely kept by name.
    EXPECT_EQ(testing::read_file(young_leftover), "in use");
}

}  // namespace
}  // namespace vantel
