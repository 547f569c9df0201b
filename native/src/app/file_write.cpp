#include "app/file_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "base/posix.hpp"
#include "base/unique_fd.hpp"

namespace fs = std::filesystem;

namespace vantel {

namespace {

// Leftovers younger than this may belong to a save still running in another
// instance of the program, so they are left for a later save.
constexpr time_t kLeftoverAge = 60;

std::string os_error(int err) { return std::strerror(err); }

// Writes all of `data` from the file's start, as one call that either
// completes or fails: 0, or the errno of the failure. A write that takes
// nothing of a regular file is an I/O error.
int write_from_start(int fd, std::string_view data) {
    WriteOutcome wrote = write_all(fd, data, 0);
    if (wrote.error) return wrote.error;
    return wrote.written < data.size() ? EIO : 0;
}

std::string random_letters(std::mt19937_64& random) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(6, 'x');
    for (char& c : out) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    return out;
}

bool is_leftover_name(std::string_view name) {
    if (name.size() < 1 + 1 + kSaveTempMark.size() + 6 || name.front() != '.') return false;
    std::string_view tail = name.substr(name.size() - 6);
    for (char c : tail)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return name.substr(name.size() - 6 - kSaveTempMark.size(), kSaveTempMark.size()) == kSaveTempMark;
}

// Removes what earlier saves in `folder` left behind when they were killed
// between naming their temporary file and renaming it: only regular files of
// our own pattern, owned by this user, and old enough not to be in use.
void remove_leftovers(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    time_t now = ::time(nullptr);
    while (dirent* entry = ::readdir(dir)) {
        if (!is_leftover_name(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || now - st.st_mtime < kLeftoverAge) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

enum class Outcome { Done, Failed, InPlace };

struct Attempt {
    Outcome outcome;
    int error = 0;
};

// A named temporary file beside the target, for file systems without
// unnamed ones; it is removed again on every failure.
struct NamedTemp {
    std::string path;
    ~NamedTemp() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// Gives the unnamed file `fd` the name `name`, for the rename that follows.
int link_unnamed(int fd, const std::string& name) {
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    int err = errno;
    if (err == EEXIST) return err;
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return err;
}

// The atomic form: a new file with the old one's owner, group and mode, renamed
// over it. Answers InPlace when the new file cannot be made to match.
Attempt replace_by_rename(const fs::path& path, std::string_view contents, const struct stat* old,
                          const WriteSteps& steps) {
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string prefix = (folder / ("." + path.filename().string() + std::string(kSaveTempMark))).string();
    std::mt19937_64 random{std::random_device{}()};

    NamedTemp named;
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    bool unnamed = static_cast<bool>(fd);
    if (!fd) {
        int err = errno;
        if (err == EACCES || err == EPERM || err == EROFS)
            return {old ? Outcome::InPlace : Outcome::Failed, err};
        if (err != EOPNOTSUPP && err != EISDIR && err != EINVAL) return {Outcome::Failed, err};
        std::string pattern = prefix + "XXXXXX";
        fd.reset(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!fd) {
            err = errno;
            return {(old && (err == EACCES || err == EPERM)) ? Outcome::InPlace : Outcome::Failed, err};
        }
        named.path = pattern;
    }

    if (old) {
        struct stat made {};
        if (::fstat(fd.get(), &made) != 0) return {Outcome::Failed, errno};
        if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
            ::fchown(fd.get(), old->st_uid, old->st_gid) != 0)
            return {Outcome::InPlace, errno};
    }
    if (int err = write_from_start(fd.get(), contents)) return {Outcome::Failed, err};
    // After the owner, since a change of owner clears the set-id bits.
    mode_t mode = old ? (old->st_mode & 07777) : 0644;
    if (::fchmod(fd.get(), mode) != 0) return {Outcome::Failed, errno};
    if (::fsync(fd.get()) != 0) return {Outcome::Failed, errno};
    if (steps.before_commit) steps.before_commit();

    if (unnamed) {
        int err = EEXIST;
        for (int tries = 0; tries < 16 && err == EEXIST; ++tries) {
            std::string name = prefix + random_letters(random);
            err = link_unnamed(fd.get(), name);
            if (err == 0) named.path = name;
        }
        if (err != 0) return {Outcome::Failed, err};
    }
    if (::rename(named.path.c_str(), path.c_str()) != 0) return {Outcome::Failed, errno};
    named.path.clear();
    return {Outcome::Done};
}

// The in-place form, for a file with more than one link or an owner the new
// file could not be given: the old content is copied aside first (or kept in
// memory where the folder takes no new file), the file is overwritten, and
// the copy is removed once the new content is safely down.
int overwrite_in_place(const fs::path& path, std::string_view contents) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return errno;
    std::string before;
    if (int err = read_all(fd.get(), before)) return err;

    std::string copy = (path.parent_path() / ("." + path.filename().string() + ".vantel-backup-XXXXXX")).string();
    UniqueFd saved(::mkostemp(copy.data(), O_CLOEXEC));
    if (saved) {
        int err = write_from_start(saved.get(), before);
        if (err == 0 && ::fsync(saved.get()) != 0) err = errno;
        if (err != 0) {
            ::unlink(copy.c_str());
            return err;
        }
        saved.reset();
    } else {
        copy.clear();
    }

    int err = write_from_start(fd.get(), contents);
    if (err == 0 && ::ftruncate(fd.get(), static_cast<off_t>(contents.size())) != 0) err = errno;
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (err != 0) {
        // Put the old content back; the copy stays if even that fails.
        bool restored = write_from_start(fd.get(), before) == 0 &&
                        ::ftruncate(fd.get(), static_cast<off_t>(before.size())) == 0 && ::fsync(fd.get()) == 0;
        if (restored && !copy.empty()) ::unlink(copy.c_str());
        return err;
    }
    if (!copy.empty()) ::unlink(copy.c_str());
    return 0;
}

}  // namespace

// Root passes every permission check, so for root a file counts as writable
// only when its mode has a write bit.
bool may_write(const fs::path& path, const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & 0222) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::optional<std::string> write_file_keeping(const fs::path& path, std::string_view contents,
                                              const WriteSteps& steps) {
    struct stat old {};
    bool exists = ::lstat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return os_error(errno);
    if (exists) {
        if (S_ISDIR(old.st_mode)) return os_error(EISDIR);
        if (!S_ISREG(old.st_mode)) return "not a regular file";
        if (!may_write(path, old)) return os_error(EACCES);
    }
    remove_leftovers(path.parent_path());

    if (exists && old.st_nlink > 1) {
        if (int err = overwrite_in_place(path, contents)) return os_error(err);
        return std::nullopt;
    }
    Attempt attempt = replace_by_rename(path, contents, exists ? &old : nullptr, steps);
    if (attempt.outcome == Outcome::Done) return std::nullopt;
    if (attempt.outcome == Outcome::Failed) return os_error(attempt.error);
    if (int err = overwrite_in_place(path, contents)) return os_error(err);
    return std::nullopt;
}

}  // namespace vantel
