// The embedded front end: a pack of brotli-compressed files produced at build
// time, and the lookup that serves the program's pages from it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel {

// Pack layout, all integers little-endian u32: "VNPK", entry count, then per
// entry key length, key bytes, data length, brotli data.
class AssetPack {
public:
    // Reads the index of a pack; returns nothing for a malformed pack.
    static std::optional<AssetPack> parse(std::span<const std::uint8_t> bytes);

    // Writes a pack from keys and already compressed data (the build tool's half).
    static std::vector<std::uint8_t> build(const std::map<std::string, std::vector<std::uint8_t>>& compressed);

    std::optional<std::span<const std::uint8_t>> compressed(std::string_view key) const;
    size_t size() const { return m_entries.size(); }
    std::vector<std::string> keys() const;

private:
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> m_entries;
};

struct Asset {
    std::string key;
    std::string body;
    std::string media_type;
};

// Decodes a brotli stream; nothing when it is not a valid, complete stream.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> data);

// The media type of a body served for `key`: the PNG signature, else the
// extension of the name.
std::string media_type_for(std::string_view key, std::string_view body);

// Serves a request path: one trailing "/" removed, percent-escapes decoded, then
// the key, key + ".html", key + "/index.html" and "index.html" tried in turn.
std::optional<Asset> lookup_asset(const AssetPack& pack, std::string_view request_path);

// The pack linked into the executable (empty when the build had no page).
std::span<const std::uint8_t> embedded_pack_bytes();

}  // namespace vantel
