#include "LargeMem.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using largemem::IsLarge;
using largemem::kHugePage;
using largemem::kLarge;
using largemem::kOffset;

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Whether all of [p, p + n) is mapped (mincore refuses a range with a hole).
bool Mapped(std::uintptr_t at, std::size_t n) {
  const std::uintptr_t page = at & ~std::uintptr_t(4095);
  std::vector<unsigned char> in((n + 4095) / 4096 + 1);
  return mincore(reinterpret_cast<void*>(page), at + n - page, in.data()) == 0 || errno != ENOMEM;
}

TEST(LargeMemTest, SizesAroundTheThresholdGoWhereTheyBelongAndHoldTheirBytes) {
  const std::size_t sizes[] = {0,         1,         100,           4096,
                               kLarge - 1, kLarge,   kLarge + 1,    kHugePage - kOffset,
                               kHugePage - kOffset + 1, 3 * kHugePage + 17, 20'000'000};
  for (const std::size_t n : sizes) {
    SCOPED_TRACE(n);
    for (const bool sized : {false, true}) {
      auto* p = static_cast<unsigned char*>(::operator new(n));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(IsLarge(p), n >= kLarge);
      EXPECT_EQ(Address(p) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
      if (n > 0) {
        std::memset(p, 0xA5, n);
        EXPECT_EQ(p[0], 0xA5);
        EXPECT_EQ(p[n - 1], 0xA5);
      }
      if (sized)
        ::operator delete(p, n);
      else
        ::operator delete(p);
    }
    auto* a = new char[n + 1];
    EXPECT_EQ(IsLarge(a), n + 1 >= kLarge);
    a[n] = 'x';
    delete[] a;
  }
}

TEST(LargeMemTest, AlignedNewKeepsTheAlignmentInEitherKind) {
  const std::size_t alignments[] = {1, 8, 16, 32, 64, 128, 4096, kHugePage};
  for (const std::size_t alignment : alignments) {
    for (const std::size_t n : {std::size_t(24), kLarge, 5 * kLarge}) {
      SCOPED_TRACE(std::to_string(alignment) + " " + std::to_string(n));
      const auto al = std::align_val_t(alignment);
      void* p = ::operator new(n, al);
      EXPECT_EQ(Address(p) % alignment, 0u);
      EXPECT_EQ(IsLarge(p), n >= kLarge && alignment <= largemem::kLargestAlignment);
      std::memset(p, 1, n);
      ::operator delete(p, n, al);
      void* q = ::operator new[](n, al, std::nothrow);
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(Address(q) % alignment, 0u);
      ::operator delete[](q, al);
    }
  }
}

// A malloc block that lies exactly where a large block would (kOffset past a 2 MiB boundary)
// is told apart by its header, and freed into malloc's heap, not unmapped.
TEST(LargeMemTest, SmallBlockAtTheLargeOffsetIsReleasedToMalloc) {
  std::vector<void*> blocks;
  blocks.reserve(std::size_t(1) << 21);  // itself a large block, outside the heap walked here
  void* found = nullptr;
  for (std::size_t i = 0; i < blocks.capacity() && !found; ++i) {
    // Chunks of 32, 48 and 64 bytes: the addresses step through every multiple of 16.
    void* p = ::operator new(24 + 16 * (i % 3));
    if ((Address(p) & (kHugePage - 1)) == kOffset)
      found = p;
    else
      blocks.push_back(p);
  }
  ASSERT_NE(found, nullptr) << "no small block landed on the offset";
  EXPECT_FALSE(IsLarge(found));
  const std::size_t size = 24 + 16 * (blocks.size() % 3);
  const std::uintptr_t at = Address(found);
  ::operator delete(found, size);
  EXPECT_TRUE(Mapped(at, 1));
  // glibc hands the chunk just freed to the next request of its size.
  void* again = std::malloc(size);
  EXPECT_EQ(Address(again), at);
  std::free(again);
  for (void* p : blocks) ::operator delete(p);
}

// Memory that is not a large block is never taken for one, whatever it holds where the header
// would be: nothing, arbitrary bytes, or a genuine header copied from a real block.
TEST(LargeMemTest, ForgedOrCopiedHeadersAreNotLargeBlocks) {
  void* real = ::operator new(3 * kLarge);
  ASSERT_TRUE(IsLarge(real));
  unsigned char genuine[16];
  std::memcpy(genuine, reinterpret_cast<const void*>(Address(real) - 16), 16);
  ::operator delete(real);

  void* area = std::aligned_alloc(kHugePage, 2 * kHugePage);
  ASSERT_NE(area, nullptr);
  auto* bytes = static_cast<unsigned char*>(area);
  struct Case {
    const char* what;
    int fill;
    bool copyHeader;
  };
  const Case cases[] = {{"zeros", 0, false}, {"ones", 0xFF, false}, {"copied header", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(area, c.fill, 2 * kHugePage);
    for (const std::size_t at : {std::size_t(0), std::size_t(16), kOffset - 16, kOffset,
                                 kOffset + 16, 4096 + kOffset, kHugePage + kOffset}) {
      if (c.copyHeader && at >= 16) std::memcpy(bytes + at - 16, genuine, 16);
      EXPECT_FALSE(IsLarge(bytes + at)) << at;
    }
  }
  EXPECT_FALSE(IsLarge(nullptr));
  std::free(area);
}

TEST(LargeMemTest, StringGrowingPastTheThresholdKeepsItsContent) {
  std::string s;
  const std::size_t n = 3 * kLarge + 12345;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 23));
  EXPECT_TRUE(IsLarge(s.data()));
  for (std::size_t i = 0; i < n; i += 4093) ASSERT_EQ(s[i], static_cast<char>('a' + i % 23)) << i;
  EXPECT_EQ(s.back(), static_cast<char>('a' + (n - 1) % 23));
  std::string copy = s;
  EXPECT_EQ(copy, s);
  s.resize(1000);
  s.shrink_to_fit();
  EXPECT_FALSE(IsLarge(s.data()));
  EXPECT_EQ(s, copy.substr(0, 1000));
}

// Blocks of both kinds made and released on several threads at once, some released on another
// thread than the one that made them.
TEST(LargeMemTest, ThreadsAllocateAndReleaseBothKinds) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 60;
  std::vector<std::vector<std::unique_ptr<char[]>>> handedOver(kThreads);
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &handedOver, &faults] {
      for (int r = 0; r < kRounds; ++r) {
        const std::size_t n = (r % 4 == 0) ? kLarge + std::size_t(r) * 4099
                              : (r % 4 == 1) ? 2 * kHugePage
                                             : std::size_t(16 + r * 37);
        std::unique_ptr<char[]> block(new char[n]);
        const char mark = static_cast<char>(t * 31 + r);
        std::memset(block.get(), mark, n);
        std::this_thread::yield();
        if (block[0] != mark || block[n / 2] != mark || block[n - 1] != mark) ++faults[t];
        if (IsLarge(block.get()) != (n >= kLarge)) ++faults[t];
        if (r % 5 == 0) handedOver[(t + 1) % kThreads].push_back(std::move(block));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
  std::vector<std::thread> releasers;
  for (auto& list : handedOver) releasers.emplace_back([&list] { list.clear(); });
  for (std::thread& th : releasers) th.join();
}

TEST(LargeMemTest, FreedLargeBlockIsGivenBack) {
  const std::size_t n = 64 * kLarge;
  auto* p = new char[n];
  std::memset(p, 7, n);
  const std::uintptr_t at = Address(p);
  ASSERT_TRUE(Mapped(at, n));
  delete[] p;
  EXPECT_FALSE(Mapped(at, n));
}

// Whether the mapping that holds at is eligible for huge pages; false when none holds it.
bool EligibleForHugePages(std::uintptr_t at) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false, eligible = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (line.find('-') < 16 && (head >> std::hex >> from >> dash >> to) && dash == '-') {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("THPeligible:", 0) == 0) {
      eligible = line.find('1') != std::string::npos;
    }
  }
  return eligible;
}

// A large block's mapping, and the stretch of malloc's heap reserved at start where small
// blocks come from, are advised onto huge pages where the system offers them.
TEST(LargeMemTest, LargeBlocksAndTheHeapAreEligibleForHugePages) {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(mode, modes);
  if (modes.empty() || modes.find("[never]") != std::string::npos)
    GTEST_SKIP() << "transparent huge pages are off";
  auto* large = new char[8 * kLarge];
  EXPECT_TRUE(EligibleForHugePages(Address(large) + 4 * kLarge));
  delete[] large;
  // Blocks of a page's links: a few megabytes of small ones, all inside the reserve.
  std::vector<std::unique_ptr<std::string>> small;
  for (int i = 0; i < 40000; ++i) small.push_back(std::make_unique<std::string>(40, 'x'));
  EXPECT_TRUE(EligibleForHugePages(Address(small.back()->data())));
}

}  // namespace
