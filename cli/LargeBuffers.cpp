// Large buffers of the command come from transparent huge pages. Pages reach a process on
// first touch, one fault per 4 KB page; a 20 MB page of HTML passes through several buffers of
// its size, and on virtual machines a fault costs several microseconds (measured: 80 ms to
// touch 20 MB fresh, under 2 ms with huge pages). Everything else stays with malloc.
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kLarge = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr int kSlots = 64;

struct Mapping {
  void* base = nullptr;   // what mmap returned
  std::size_t length = 0;
  void* block = nullptr;  // what operator new returned
};

std::mutex mutex;
Mapping mappings[kSlots];
std::atomic<int> live{0};

void* MapLarge(std::size_t n) {
  const std::size_t length = (n + 2 * kHugePage - 1) & ~(kHugePage - 1);
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  // Huge pages need 2 MB alignment inside the mapping.
  auto aligned = (reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, length - (aligned - reinterpret_cast<std::uintptr_t>(base)), MADV_HUGEPAGE);
  std::lock_guard<std::mutex> lock(mutex);
  for (Mapping& m : mappings) {
    if (m.block) continue;
    m = {base, length, block};
    live.fetch_add(1, std::memory_order_release);
    return block;
  }
  munmap(base, length);
  return nullptr;
}

bool UnmapLarge(void* p) {
  if (live.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(mutex);
  for (Mapping& m : mappings) {
    if (m.block != p) continue;
    munmap(m.base, m.length);
    m = {};
    live.fetch_sub(1, std::memory_order_release);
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
