// Engine output lines, as any bytes, through the output translator. Every run
// must end its stream exactly once, number its events in push order, and
// write every event as JSON that reads back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/text.hpp"
#include "engine/translator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace vantel;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::uint64_t counter = 0;
    std::uint64_t last_seq = 0;
    bool any = false;
    int eofs = 0;
    OutputTranslator translator(
        0, [&counter] { return counter++; },
        [&](std::string_view channel, const json& payload) {
            if (eofs != 0) std::abort();  // nothing after the end of the stream
            if (channel == kEofChannel) {
                ++eofs;
                return;
            }
            std::uint64_t seq = payload.at("seq").get<std::uint64_t>();
            if (any && seq <= last_seq) std::abort();
            last_seq = seq;
            any = true;
            if (json::parse(to_text(payload)) != payload) std::abort();
        });
    bool reading = true;
    while (reading && !input.empty()) {
        size_t nl = input.find('\n');
        std::string_view raw = input.substr(0, nl == std::string_view::npos ? input.size() : nl + 1);
        input.remove_prefix(raw.size());
        reading = translator.handle_line(finish_line(raw));
    }
    if (reading) translator.end_of_output();
    if (eofs != 1) std::abort();
    return 0;
}
