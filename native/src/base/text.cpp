/*
 * Checks, mends and decodes UTF-8, along with small ASCII, hex, trimming and timing helpers.
 * well_formed_at is the one validator: sanitize_utf8 uses it to copy good sequences and replace
 * bad ones, and is_valid_utf8 stops at the first bad one. decode_code_point does no checking of
 * its own and relies on text that has already passed.
 */
#include "base/text.hpp"

#include <algorithm>

namespace vantel {

namespace {

// The length of the well-formed sequence at `i`, or 0 with `bad` set to the
// length of the maximal ill-formed prefix found there.
size_t well_formed_at(std::string_view text, size_t i, size_t& bad) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    unsigned char c = s[i];
    if (c < 0x80) return 1;
    size_t len = 0;
    // The second byte's range narrows for four lead bytes: E0 and F0 refuse overlong forms, ED
    // refuses surrogates and F4 refuses code points past U+10FFFF; e.g. ED A0 80 fails at A0 > 9F.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    size_t good = 1;
    // Lead bytes 80 to C1 and F5 to FF leave len at 0, so they come back as one bad byte.
    if (len != 0) {
        while (good < len && i + good < n) {
            unsigned char b = s[i + good];
            unsigned l = good == 1 ? lo : 0x80, h = good == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
            ++good;
        }
    }
    if (len != 0 && good == len) return len;
    // For E2 82 followed by 'A', good stops at 2, so both bytes become a single U+FFFD and 'A' is
    // read afresh.
    bad = good;
    return 0;
}

}  // namespace

std::string sanitize_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t bad = 0;
        if (size_t len = well_formed_at(text, i, bad)) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            // bad is at least 1, so the loop always advances.
            i += bad;
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        size_t bad = 0;
        size_t len = well_formed_at(text, i, bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

char32_t decode_code_point(std::string_view text, size_t i, size_t& len) {
    auto byte = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
    const char32_t c = byte(0);
    // Only the lead byte decides the length, since the text is well formed.
    len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A cut-off sequence falls to the default case and returns the lead byte's own value as the
    // code point.
    if (i + len > text.size()) len = 1;
    switch (len) {
        // For C3 A9: (0x03 << 6) | 0x29 = 0xE9.
        case 2: return ((c & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((c & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        case 4: return ((c & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        default: return c;
    }
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_spaces_and_tabs(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    // A non-blank byte exists here, so end >= begin.
    return text.substr(begin, end - begin + 1);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool starts_with_ascii_lower(std::string_view text, std::string_view lower_prefix) {
    // Only the first prefix-length bytes are lowered, and the prefix must already be lower case:
    // "HTTP:x" matches "http:", but "HTTP:" never does.
    return text.size() >= lower_prefix.size() && ascii_lower(text.substr(0, lower_prefix.size())) == lower_prefix;
}

std::string hex_digits(std::span<const unsigned char> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string seconds_text(long ms) {
    // Rounds to the nearest tenth and counts negatives as zero: 1449 gives 14 tenths ("1.4 s"),
    // 1450 gives 15 ("1.5 s"), 15000 gives 150 ("15 s").
    long tenths = (std::max(ms, 0L) + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10) text += "." + std::to_string(tenths % 10);
    return text + " s";
}

}  // namespace vantel
