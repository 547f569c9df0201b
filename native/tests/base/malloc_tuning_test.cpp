#include "base/malloc_tuning.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <unistd.h>

#include <barrier>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vantel;

// Arenas as malloc_info lists them.
int arena_count() {
    char* xml = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&xml, &size);
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char* at = xml; (at = std::strstr(at, "<heap nr=")); ++at) ++count;
    std::free(xml);
    return count;
}

// One test, since the settings hold for the whole process once made.
TEST(MallocTuning, LargeBuffersGoBackAndThreadsShareTwoArenas) {
    tune_malloc();

    // A run's buffers, each a little smaller than the one before it: each is
    // mapped and returned, none left in the heap.
    const size_t heap_before = mallinfo2().arena;
    for (size_t size : {4u << 20, 3u << 20, 2u << 20, 1u << 20, 512u << 10, 256u << 10}) {
        auto* block = static_cast<char*>(std::malloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, size);
        std::free(block);
    }
    EXPECT_LT(mallinfo2().arena, heap_before + kMallocMapThreshold) << "a freed buffer stayed in the heap";

    // Threads that allocate at the same time, as a run's reader, error
    // collector and starter do alongside the pool.
    constexpr int kThreads = 8;
    std::barrier together(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&together] {
            together.arrive_and_wait();
            std::vector<std::string> kept;
            for (int j = 0; j < 64; ++j) kept.emplace_back(1000, 'x');
            together.arrive_and_wait();
        });
    for (auto& thread : threads) thread.join();
    EXPECT_LE(arena_count(), kMallocArenas);
}

// Resident pages of this process.
long resident_pages() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident;
}

TEST(MallocTuning, FreePagesAmongBlocksStillInUseGoBack) {
    // Blocks as a store's page cache keeps them, most of those around them
    // freed: the free pages sit between blocks in use, so no free() returns them.
    constexpr size_t kBlock = 16 * 1024, kCount = 2048;
    std::vector<char*> blocks;
    for (size_t i = 0; i < kCount; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
        std::memset(blocks.back(), 1, kBlock);
    }
    for (size_t i = 0; i < kCount; ++i)
        if (i % 8 != 7) {
            std::free(blocks[i]);
            blocks[i] = nullptr;
        }
    const long before = resident_pages();
    give_back_free_memory();
    const long given = before - resident_pages();
    const long page = sysconf(_SC_PAGESIZE);
    // Seven eighths of 32 MiB were freed; most of it is whole pages.
    EXPECT_GT(given * page, 16L << 20);
    for (char* block : blocks) std::free(block);
}

}  // namespace
