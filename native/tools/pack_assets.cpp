// Build tool: compresses every file below the page's build folder with brotli
// and writes one asset pack. The pack is rewritten only when its bytes change,
// so an unchanged page does not relink the program.
#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "assets/assets.hpp"

namespace fs = std::filesystem;

// Takes exactly two arguments, the build folder and the output path; returns 2 on wrong usage, 1
// when a file cannot be compressed or the write fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pack_assets DIST_DIR OUT_FILE\n";
        return 2;
    }
    fs::path dist = argv[1], out = argv[2];
    // std::map keeps entries sorted by key, so the same tree yields the same iteration order on
    // every run.
    std::map<std::string, std::vector<std::uint8_t>> compressed;
    if (fs::is_directory(dist)) {
        for (const auto& entry : fs::recursive_directory_iterator(dist)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            size_t size = BrotliEncoderMaxCompressedSize(raw.size());
            // A zero bound gets a fallback buffer of the raw size plus 1024 bytes, e.g. 1024 bytes
            // for an empty file.
            if (size == 0) size = raw.size() + 1024;
            std::vector<std::uint8_t> data(size);
            if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                       raw.data(), &size, data.data())) {
                std::cerr << "pack_assets: cannot compress " << entry.path() << "\n";
                return 1;
            }
            // On success size holds the real compressed length, so this trims the unused tail of
            // the buffer.
            data.resize(size);
            // Relative path with forward slashes and a leading slash, e.g. css/site.css becomes
            // /css/site.css.
            std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
            compressed.emplace(std::move(key), std::move(data));
        }
    } else {
        // Not fatal: the empty map still builds and writes a pack.
        std::cerr << "pack_assets: no page build at " << dist << "; the program will serve nothing\n";
    }
    auto pack = vantel::AssetPack::build(compressed);
    {
        // A missing output file reads as no bytes, which is compared like any other content.
        std::ifstream old(out, std::ios::binary);
        std::vector<std::uint8_t> existing((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (existing == pack) return 0;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    // The stream state after the write decides the exit code.
    return file ? 0 : 1;
}
