// Writes the store cannot make are never silent: a store that could only be
// read is refused at the open, and a write refused later (a full disk, another
// connection's lock) answers the store's own text and leaves nothing, so that
// storing the same turn again once the cause has gone stores it once.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "db/store_fixture.hpp"

namespace fs = std::filesystem;

namespace vantel {
namespace {

using testing::StoreTest;

std::string open_error(const fs::path& path) {
    auto opened = DbState::open(path);
    auto* error = std::get_if<std::string>(&opened);
    return error ? *error : "<opened>";
}

// A small file system of its own, where the test may mount one.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& where, const char* options) : m_where(where) {
        fs::create_directories(where);
        m_mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) ::umount2(m_where.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    bool remount_read_only() const {
        return ::mount("tmpfs", m_where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    fs::path m_where;
    bool m_mounted = false;
};

TEST(StoreOpenTest, AStoreThatCanOnlyBeReadIsRefused) {
    testing::TempDir dir;
    auto path = dir / "data/vantel.db";
    {
        auto made = DbState::open(path);
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<DbState>>(made)) << std::get<std::string>(made);
    }
    std::optional<SmallFileSystem> mount;
    if (::geteuid() == 0) {
        // Permissions do not stop the superuser; a read-only mount does.
        auto copy = testing::read_file(path);
        fs::remove_all(dir / "data");
        mount.emplace(dir / "data", "size=1m");
        if (!mount->mounted()) GTEST_SKIP() << "running as root, and mounting a file system is not allowed here";
        std::ofstream(path, std::ios::binary) << copy;
        if (!mount->remount_read_only()) GTEST_SKIP() << "a mounted file system cannot be made read-only here";
    } else {
        ::chmod(path.c_str(), 0444);
    }
    const std::string before = testing::read_file(path);
    EXPECT_EQ(open_error(path), "attempt to write a readonly database: " + path.string() + " can be read but not written");
    EXPECT_EQ(testing::read_file(path), before);
}

class FullDiskTest : public StoreTest {
protected:
    void SetUp() override {
        // The store's folder is a file system of 2 MiB.
        m_fs.emplace(m_dir / "data", "size=2m");
        if (!m_fs->mounted()) GTEST_SKIP() << "mounting a small file system is not allowed here (needs root)";
        StoreTest::SetUp();
    }
    void TearDown() override {
        StoreTest::TearDown();
        m_fs.reset();
    }
    std::optional<SmallFileSystem> m_fs;
};

TEST_F(FullDiskTest, AFullDiskAnswersTheStoresTextAndTheSameTurnIsStoredOnceWhenThereIsRoom) {
    std::string id = create("c");
    append(id, "before");
    // Fill what is left of the file system.
    {
        std::ofstream filler(m_dir / "data/filler", std::ios::binary);
        std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    const json args = {{"conversationId", id}, {"role", "user"}, {"content", std::string(64 * 1024, 'w')}};
    Reply refused = call("db_append_turn", args);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "db: database or disk is full");

    fs::remove(m_dir / "data/filler");
    Reply stored = call("db_append_turn", args);
    ASSERT_TRUE(stored.ok) << stored.value;
    ordered_json turns = ok("db_get_turns", {{"conversationId", id}});
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0]["content"], "before");
    EXPECT_EQ(turns[1]["content"].get<std::string>().size(), 64u * 1024);
    EXPECT_EQ(turns[1]["position"], 1);
}

}  // namespace
}  // namespace vantel
