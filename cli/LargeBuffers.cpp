// Large buffers of the command come from transparent huge pages. Pages reach a process on
// first touch, one fault per 4 KB page; a 20 MB page of HTML passes through several buffers of
// its size, and on virtual machines a fault costs several microseconds (measured: 80 ms to
// touch 20 MB fresh, under 2 ms with huge pages). Freed buffers are kept for the next large
// request that fits, so that the kernel clears each page once per run rather than once per
// buffer. Everything else stays with malloc.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "Cli.h"

namespace {

constexpr std::size_t kLarge = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr int kSlots = 64;

struct Mapping {
  void* base = nullptr;   // what mmap returned
  std::size_t length = 0;
  void* block = nullptr;  // what operator new returned
  bool inUse = false;
};

std::mutex mutex;
Mapping mappings[kSlots];
std::atomic<int> live{0};

std::size_t Usable(const Mapping& m) {
  return m.length - std::size_t(static_cast<char*>(m.block) - static_cast<char*>(m.base));
}

void* MapLarge(std::size_t n) {
  {
    // The smallest free buffer that fits, unless it is far larger than needed: a buffer of
    // the page's size is worth keeping for the next buffer of that size.
    std::lock_guard<std::mutex> lock(mutex);
    Mapping* best = nullptr;
    for (Mapping& m : mappings)
      if (m.block && !m.inUse && Usable(m) >= n && m.length <= 2 * n + 2 * kHugePage &&
          (!best || m.length < best->length))
        best = &m;
    if (best) {
      best->inUse = true;
      live.fetch_add(1, std::memory_order_release);
      return best->block;
    }
  }
  const std::size_t length = (n + 2 * kHugePage - 1) & ~(kHugePage - 1);
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  // Huge pages need 2 MB alignment inside the mapping.
  auto aligned = (reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, length - (aligned - reinterpret_cast<std::uintptr_t>(base)), MADV_HUGEPAGE);
  std::lock_guard<std::mutex> lock(mutex);
  Mapping* slot = nullptr;
  for (Mapping& m : mappings)
    if (!m.block) {
      slot = &m;
      break;
    }
  if (!slot) {
    // Full: give back the largest free buffer to make room.
    for (Mapping& m : mappings)
      if (!m.inUse && (!slot || m.length > slot->length)) slot = &m;
    if (!slot) {
      munmap(base, length);
      return nullptr;
    }
    munmap(slot->base, slot->length);
  }
  *slot = {base, length, block, true};
  live.fetch_add(1, std::memory_order_release);
  return block;
}

bool UnmapLarge(void* p) {
  if (live.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(mutex);
  for (Mapping& m : mappings) {
    if (m.block != p || !m.inUse) continue;
    m.inUse = false;
    live.fetch_sub(1, std::memory_order_release);
    // Keep up to 256 MB for reuse; give back beyond that.
    std::size_t kept = 0;
    for (const Mapping& k : mappings)
      if (k.block && !k.inUse) kept += k.length;
    if (kept > (std::size_t(256) << 20)) {
      munmap(m.base, m.length);
      m = {};
    }
    return true;
  }
  return false;
}

}  // namespace

void* operator new(std::size_t n) {
  if (n >= kLarge)
    if (void* p = MapLarge(n)) return p;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  if (p && !UnmapLarge(p)) std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace cli {

// The many small strings a large page turns into (one per line for the link parser) come from
// malloc's heap, which grows at its top one 4 KB page fault at a time. Growing it once by the
// room they need and marking that stretch for huge pages makes those faults rare as well.
void PrepareHeapFor(std::size_t bytes) {
  constexpr std::size_t kWorthIt = std::size_t(4) << 20;
  if (bytes < kWorthIt) return;
  const std::size_t pad = std::min<std::size_t>(bytes, std::size_t(1) << 30);
  mallopt(M_MMAP_THRESHOLD, int(kLarge));
  mallopt(M_TRIM_THRESHOLD, int(pad * 2));
  mallopt(M_TOP_PAD, int(pad));
  char* before = static_cast<char*>(sbrk(0));
  // A request the free top of the heap cannot serve makes it grow by the pad.
  void* blocks[8];
  int count = 0;
  while (count < 8 && static_cast<char*>(sbrk(0)) == before) blocks[count++] = std::malloc(kLarge / 2);
  char* top = static_cast<char*>(sbrk(0));
  for (int i = 0; i < count; ++i) std::free(blocks[i]);
  if (before == reinterpret_cast<char*>(-1) || top <= before) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(before) + 4095) & ~std::uintptr_t(4095);
  madvise(reinterpret_cast<void*>(from), std::size_t(reinterpret_cast<std::uintptr_t>(top) - from),
          MADV_HUGEPAGE);
}

}  // namespace cli
