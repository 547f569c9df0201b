// A temporary folder removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantel::testing {

// Owns one freshly made folder under the system's temp directory and deletes it, with everything
// inside, on destruction. Copying is deleted so that no second object removes the same folder.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantel-test-XXXXXX").string();
        // mkdtemp fills in the six X's in place and creates the folder. If it fails it returns
        // null and m_path stays empty.
        char* made = ::mkdtemp(pattern.data());
        if (made) m_path = made;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& rel) const { return m_path / rel; }

    // Writes `contents` to `rel`, creating its folders.
    std::filesystem::path write(const std::string& rel, const std::string& contents) const {
        auto target = m_path / rel;
        std::filesystem::create_directories(target.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(target, std::ios::binary) << contents;
        return target;
    }

private:
    std::filesystem::path m_path;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vantel::testing
