/*
 * Reads and writes the asset pack layout and serves request paths from it. parse indexes without
 * copying: each entry is a span into the caller's bytes, which must outlive the pack. lookup_asset
 * turns a path into candidate keys, brotli-decodes the first entry that is both found and
 * decodable, and picks a media type from the body or the key's extension.
 */
#include "assets/assets.hpp"

#include <brotli/decode.h>

#include <cstring>

#include "base/text.hpp"

namespace vantel {

namespace {

bool read_u32(std::span<const std::uint8_t> bytes, size_t& at, std::uint32_t& out) {
    // Checked as size minus 4 rather than at plus 4, so neither side can wrap; input shorter than
    // 4 bytes fails before the subtraction.
    if (bytes.size() < 4 || at > bytes.size() - 4) return false;
    out = std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
          std::uint32_t(bytes[at + 3]) << 24;
    at += 4;
    return true;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Needs two characters after '%'; a short or non-hex escape such as "%4" or "%zz" is
        // copied as it stands, while "a%20b" becomes "a b".
        if (in[i] == '%' && i + 2 < in.size()) {
            int hi = hex_digit_value(in[i + 1]), lo = hex_digit_value(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(in[i]);
    }
    return sanitize_utf8(out);
}

}  // namespace

std::optional<AssetPack> AssetPack::parse(std::span<const std::uint8_t> bytes) {
    AssetPack pack;
    // An empty input yields an empty pack rather than failure.
    if (bytes.empty()) return pack;
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "VNPK", 4) != 0) return std::nullopt;
    size_t at = 4;
    std::uint32_t count = 0;
    if (!read_u32(bytes, at, count)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key_len = 0, data_len = 0;
        // Lengths are compared with what remains after `at`, so a huge length cannot overflow the
        // offset.
        if (!read_u32(bytes, at, key_len) || key_len > bytes.size() - at) return std::nullopt;
        std::string key(reinterpret_cast<const char*>(bytes.data() + at), key_len);
        at += key_len;
        if (!read_u32(bytes, at, data_len) || data_len > bytes.size() - at) return std::nullopt;
        // emplace keeps the first entry when a key repeats; the span points into `bytes` without
        // copying.
        pack.m_entries.emplace(std::move(key), bytes.subspan(at, data_len));
        at += data_len;
    }
    return pack;
}

std::vector<std::uint8_t> AssetPack::build(const std::map<std::string, std::vector<std::uint8_t>>& compressed) {
    std::vector<std::uint8_t> out = {'V', 'N', 'P', 'K'};
    put_u32(out, static_cast<std::uint32_t>(compressed.size()));
    for (const auto& [key, data] : compressed) {
        put_u32(out, static_cast<std::uint32_t>(key.size()));
        out.insert(out.end(), key.begin(), key.end());
        put_u32(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

std::optional<std::span<const std::uint8_t>> AssetPack::compressed(std::string_view key) const {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> AssetPack::keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, _] : m_entries) keys.push_back(key);
    return keys;
}

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> data) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    size_t available_in = data.size();
    const std::uint8_t* next_in = data.data();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::uint8_t buffer[65536];
    // Each pass fills at most 64 KiB and appends what was written; the loop ends on success, on
    // error, or when the decoder needs more input, as a truncated stream does.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t available_out = sizeof buffer;
        std::uint8_t* next_out = buffer;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // Input left over after a finished stream counts as invalid, as does input that ended early.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

std::string media_type_for(std::string_view key, std::string_view body) {
    static constexpr std::string_view png_signature = "\x89PNG\r\n\x1a\n";
    // The signature wins over the name, so PNG bytes under any key are served as image/png.
    if (body.substr(0, png_signature.size()) == png_signature) return "image/png";
    auto dot = key.rfind('.');
    auto slash = key.rfind('/');
    std::string ext;
    // A dot only counts after the last slash, so "/v1.2/readme" has no extension and gets
    // application/octet-stream.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        ext = ascii_lower(key.substr(dot + 1));
    }
    static const std::map<std::string, std::string, std::less<>> types = {
        {"html", "text/html"},      {"htm", "text/html"},          {"js", "text/javascript"},
        {"mjs", "text/javascript"}, {"css", "text/css"},           {"svg", "image/svg+xml"},
        {"json", "application/json"}, {"wasm", "application/wasm"}, {"woff2", "font/woff2"},
        {"woff", "font/woff"},      {"ttf", "font/ttf"},           {"png", "image/png"},
        {"ico", "image/x-icon"},    {"txt", "text/plain"},         {"map", "application/json"},
    };
    auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

std::optional<Asset> lookup_asset(const AssetPack& pack, std::string_view request_path) {
    std::string_view trimmed = request_path;
    // Trimmed before decoding, so an escaped "%2F" at the end stays.
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    std::string path = percent_decode(trimmed);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    // For "/docs/" the path becomes "docs" and the keys tried are "/docs", "/docs.html",
    // "/docs/index.html", then "/index.html", which answers any unmatched path when the pack holds
    // it.
    for (const std::string& key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                   std::string("/index.html")}) {
        auto data = pack.compressed(key);
        if (!data) continue;
        auto body = brotli_decode(*data);
        // A present entry that fails to decode falls through to the next candidate.
        if (!body) continue;
        std::string type = media_type_for(key, *body);
        return Asset{key, std::move(*body), std::move(type)};
    }
    return std::nullopt;
}

}  // namespace vantel
