// The asset pack and the lookup that serves the program's pages.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "assets/assets.hpp"

namespace vantel {
namespace {

// Compresses at quality 5 with the default window. The buffer is sized to the encoder's bound plus
// spare room, and `size` comes back as the count actually written, so the resize trims the buffer
// to the stream.
std::vector<std::uint8_t> compress(const std::string& text) {
    size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// The body begins with the PNG signature. In the lookup table, "/data/blob.bin" holds it and is
// expected as image/png, not by anything in its name.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-image";

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // "/broken.js" is the one entry that holds five raw bytes instead of output of `compress`,
        // and its lookup falls back to the page.
        std::map<std::string, std::vector<std::uint8_t>> entries = {
            {"/index.html", compress("<!doctype html><title>Draxe Vantel</title><div id=\"root\"></div>")},
            {"/assets/index-abc.js", compress("console.log(1)")},
            {"/assets/index-abc.css", compress("body{}")},
            {"/brand/vantel-app-icon.png", compress(kPng)},
            {"/brand/vantel-mark.svg", compress("<svg/>")},
            {"/about.html", compress("about page")},
            {"/docs/index.html", compress("docs page")},
            {"/fonts/face.woff2", compress("wOF2")},
            {"/data/blob.bin", compress(kPng)},
            {"/broken.js", {1, 2, 3, 4, 5}},
        };
        // Each test gets a pack that has gone through both `build` and `parse`, so the lookups
        // also check that the two steps agree.
        bytes = AssetPack::build(entries);
        auto parsed = AssetPack::parse(bytes);
        ASSERT_TRUE(parsed.has_value());
        pack = std::move(*parsed);
    }

    // The built bytes are kept so the malformed-pack test can cut or alter a known good pack.
    std::vector<std::uint8_t> bytes;
    AssetPack pack;
};

TEST_F(AssetsTest, LookupFollowsTheFallbacks) {
    struct Case {
        const char* request;
        const char* key;
        const char* type;
    };
    // Fallback traces: "/about" has no entry of its own, so "/about.html" answers. "/docs" and
    // "/docs/" reach "/docs/index.html". "%2D" is read as "-". "/assets/", "/conversations/42" and
    // "/%ff%fe" all end at "/index.html".
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
        {"/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
        {"/assets/", "/index.html", "text/html"},
        {"/conversations/42", "/index.html", "text/html"},
        {"/about", "/about.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        {"/brand/vantel%2Dapp-icon.png", "/brand/vantel-app-icon.png", "image/png"},
        {"/brand/vantel-mark.svg", "/brand/vantel-mark.svg", "image/svg+xml"},
        {"/fonts/face.woff2", "/fonts/face.woff2", "font/woff2"},
        {"/data/blob.bin", "/data/blob.bin", "image/png"},
        {"/broken.js", "/index.html", "text/html"},
        {"/%ff%fe", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        auto asset = lookup_asset(pack, c.request);
        ASSERT_TRUE(asset.has_value()) << c.request;
        EXPECT_EQ(asset->key, c.key) << c.request;
        EXPECT_EQ(asset->media_type, c.type) << c.request;
    }
    // Bodies come back decompressed, byte for byte as they were before `compress`, binary ones
    // included.
    EXPECT_EQ(lookup_asset(pack, "/assets/index-abc.js")->body, "console.log(1)");
    EXPECT_EQ(lookup_asset(pack, "/brand/vantel-app-icon.png")->body, kPng);
}

TEST_F(AssetsTest, WithoutThePageNothingIsServed) {
    // This pack lacks "/index.html", so a missing path has nothing to fall back to. A path that
    // exists is still found.
    std::map<std::string, std::vector<std::uint8_t>> entries = {{"/a.js", compress("a")}};
    auto only = AssetPack::build(entries);
    auto parsed = AssetPack::parse(only);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(lookup_asset(*parsed, "/missing").has_value());
    EXPECT_TRUE(lookup_asset(*parsed, "/a.js").has_value());
}

TEST_F(AssetsTest, MalformedPacksAreRejected) {
    // An empty input parses as a pack. Yet a cut of a real one is refused at every length tried: 3
    // and 7 bytes, halfway, and one byte short of the end.
    EXPECT_TRUE(AssetPack::parse({}).has_value());
    for (size_t cut : {size_t(3), size_t(7), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_FALSE(AssetPack::parse(truncated).has_value()) << cut;
    }
    std::vector<std::uint8_t> wrong = bytes;
    // Changing only the first byte is enough for the pack to be refused.
    wrong[0] = 'X';
    EXPECT_FALSE(AssetPack::parse(wrong).has_value());
}

TEST_F(AssetsTest, BrotliStreamsMustBeWhole) {
    // A 100000-byte run decodes whole. Dropping the last two bytes, or appending one zero byte,
    // each makes decoding fail, so the stream must end exactly where the input ends.
    auto data = compress(std::string(100000, 'v'));
    EXPECT_EQ(brotli_decode(data)->size(), 100000u);
    std::vector<std::uint8_t> cut(data.begin(), data.end() - 2);
    EXPECT_FALSE(brotli_decode(cut).has_value());
    std::vector<std::uint8_t> trailing = data;
    trailing.push_back(0);
    EXPECT_FALSE(brotli_decode(trailing).has_value());
}

}  // namespace
}  // namespace vantel
