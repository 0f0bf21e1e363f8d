#include "LargeMem.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>

namespace largemem {

namespace {

// Just before a large block, on its own first page: the mapping's length, and a tag that only
// this process can compute for this address and length. A pointer from malloc that happens to
// lie kOffset past a 2 MiB boundary has malloc's chunk size word where the tag would be, which
// never equals a 64-bit value derived from a secret it has never seen.
struct Header {
  std::size_t length;
  std::uintptr_t tag;
};
static_assert(sizeof(Header) <= kOffset && kOffset % 4096 >= sizeof(Header));

std::uintptr_t Key() {
  static const std::uintptr_t key = [] {
    std::uintptr_t k = 0;
    if (getrandom(&k, sizeof k, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof k)) {
      timespec t{};
      clock_gettime(CLOCK_MONOTONIC, &t);
      k = reinterpret_cast<std::uintptr_t>(&t) ^ (std::uintptr_t(t.tv_nsec) << 20) ^
          std::uintptr_t(t.tv_sec) ^ std::uintptr_t(getpid()) << 40;
    }
    return k | 1;
  }();
  return key;
}

std::uintptr_t Tag(std::uintptr_t block, std::size_t length) {
  return ((block ^ Key()) * 0x9E3779B97F4A7C15ull) ^ length;
}

Header* HeaderOf(void* block) { return static_cast<Header*>(block) - 1; }

void* Publish(std::uintptr_t base, std::size_t length) {
  void* block = reinterpret_cast<void*>(base + kOffset);
  *HeaderOf(block) = {length, Tag(base + kOffset, length)};
  return block;
}

// Freed blocks are kept for later requests they can serve: their pages are resident already,
// and a fresh block would fault in new ones (a conversion frees one pass's tables and makes the
// next one's). Taking a kept block never adds to what is resident; a request none can serve
// first gives all of them back, so kept and fresh blocks are never resident together, and what
// is kept stays within a bound.
constexpr std::size_t kKeptBlocks = 4;
constexpr std::size_t kKeptBytes = std::size_t(32) << 20;
struct Kept {
  std::uintptr_t base;
  std::size_t length;
};
std::mutex keptLock;
Kept kept[kKeptBlocks];
std::size_t keptCount = 0, keptBytes = 0;

// The smallest kept block of at least length bytes, taken out; {0, 0} when none fits. The
// others are given back when none fits.
Kept TakeKept(std::size_t length) {
  Kept drop[kKeptBlocks];
  std::size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(keptLock);
    std::size_t best = kKeptBlocks;
    for (std::size_t i = 0; i < keptCount; ++i)
      if (kept[i].length >= length && (best == kKeptBlocks || kept[i].length < kept[best].length))
        best = i;
    if (best < kKeptBlocks) {
      const Kept k = kept[best];
      kept[best] = kept[--keptCount];
      keptBytes -= k.length;
      return k;
    }
    for (; keptCount > 0; --keptCount) drop[dropped++] = kept[keptCount - 1];
    keptBytes = 0;
  }
  for (std::size_t i = 0; i < dropped; ++i) munmap(reinterpret_cast<void*>(drop[i].base), drop[i].length);
  return {0, 0};
}

bool Keep(std::uintptr_t base, std::size_t length) {
  std::lock_guard<std::mutex> lock(keptLock);
  if (keptCount == kKeptBlocks || keptBytes + length > kKeptBytes) return false;
  kept[keptCount++] = {base, length};
  keptBytes += length;
  return true;
}

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) & ~(to - 1); }

// The kernel backs only whole aligned 2 MiB stretches of a mapping with huge pages. A short
// last stretch is left to ordinary pages, faulted in only as far as it is used; from half a
// huge page on it is rounded up to one, so a block of 1 MiB or more always has one.
std::size_t LengthFor(std::size_t n) {
  std::size_t length = RoundUp(n + kOffset, 4096);
  if (length % kHugePage >= kHugePage / 2) length = RoundUp(length, kHugePage);
  return length;
}

void* MapLarge(std::size_t n) {
  if (n > SIZE_MAX - 2 * kHugePage) return nullptr;
  const std::size_t length = LengthFor(n);
  if (const Kept k = TakeKept(length); k.base != 0) {
    // What the request does not need goes back.
    if (k.length > length) munmap(reinterpret_cast<void*>(k.base + length), k.length - length);
    return Publish(k.base, length);
  }
  // Over-allocated by one huge page so that a 2 MiB boundary lies inside; the ends are cut off.
  const std::size_t mapped = length + kHugePage;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = RoundUp(start, kHugePage);
  if (base > start) munmap(raw, base - start);
  if (start + mapped > base + length)
    munmap(reinterpret_cast<void*>(base + length), start + mapped - (base + length));
  // Advice only: where the kernel has no huge pages to give, the block still works.
  madvise(reinterpret_cast<void*>(base), length, MADV_HUGEPAGE);
  return Publish(base, length);
}

void UnmapLarge(void* block) {
  const std::size_t length = HeaderOf(block)->length;
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block) - kOffset;
  HeaderOf(block)->tag = 0;
  if (!Keep(base, length)) munmap(reinterpret_cast<void*>(base), length);
}

// The standard loop of an allocation function: on failure the new-handler runs (it may free
// memory or throw) and the allocation is tried again; without a handler the result is null.
template <class Try>
void* Obtain(const Try& tryOnce) {
  for (;;) {
    if (void* p = tryOnce()) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) return nullptr;
    handler();
  }
}

void* Allocate(std::size_t n) {
  if (n >= kLarge) return Obtain([n] { return MapLarge(n); });
  return Obtain([n] { return std::malloc(n ? n : 1); });
}

void* AllocateAligned(std::size_t n, std::size_t alignment) {
  if (n >= kLarge && alignment <= kLargestAlignment) return Obtain([n] { return MapLarge(n); });
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  return Obtain([n, alignment]() -> void* {
    void* p = nullptr;
    return posix_memalign(&p, alignment, n ? n : 1) == 0 ? p : nullptr;
  });
}

void* OrThrow(void* p) {
  if (!p) throw std::bad_alloc();
  return p;
}

template <class F>
void* NoThrow(const F& f) noexcept {
  try {
    return f();
  } catch (...) {
    return nullptr;
  }
}

void Release(void* p) noexcept {
  if (IsLarge(p))
    UnmapLarge(p);
  else
    std::free(p);
}

// malloc's heap grows a few pages at a time on ordinary pages, so the many small blocks of a
// large page's links or words fault in one 4 KiB page after another. A stretch at the heap's
// start is reserved when the program starts and advised onto huge pages; malloc carves its
// blocks out of it as before, and nothing of it is resident until used.
constexpr std::size_t kHeapReserve = std::size_t(64) << 20;
constexpr std::size_t kHeapPiece = std::size_t(16) << 20;  // below malloc's largest heap block

__attribute__((constructor)) void ReserveHeap() {
  // Freed memory at the heap's end is kept up to the reserve rather than given back page by
  // page; while reserving, the pieces come from the heap, not from mappings of their own.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapReserve + kHugePage));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapPiece + kHugePage));
  void* pieces[kHeapReserve / kHeapPiece] = {};
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  for (void*& piece : pieces) {
    piece = std::malloc(kHeapPiece);
    if (!piece) break;
    const auto at = reinterpret_cast<std::uintptr_t>(piece);
    if (at < low) low = at;
    if (at + kHeapPiece > high) high = at + kHeapPiece;
  }
  const std::uintptr_t start = RoundUp(low, kHugePage), end = high & ~(kHugePage - 1);
  // Advice only: a gap another user of the heap left makes it fail there, harmlessly.
  if (high && end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  for (void* piece : pieces) std::free(piece);
  // Blocks from a megabyte up get mappings of their own again (those operator new makes are
  // large blocks above), so that a freed one goes back at once.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLarge));
}

}  // namespace

bool IsLarge(const void* p) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  if ((at & (kHugePage - 1)) != kOffset) return false;
  // The two words before p lie on p's own page, mapped whatever gave p. A malloc pointer's
  // words may belong to a neighbouring block another thread is writing, hence atomic loads.
  const auto* words = reinterpret_cast<const std::uintptr_t*>(p) - 2;
  const std::uintptr_t length = __atomic_load_n(&words[0], __ATOMIC_RELAXED);
  const std::uintptr_t tag = __atomic_load_n(&words[1], __ATOMIC_RELAXED);
  return tag == Tag(at, length);
}

}  // namespace largemem

using largemem::Allocate;
using largemem::AllocateAligned;
using largemem::NoThrow;
using largemem::OrThrow;
using largemem::Release;

void* operator new(std::size_t n) { return OrThrow(Allocate(n)); }
void* operator new[](std::size_t n) { return OrThrow(Allocate(n)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return NoThrow([n] { return Allocate(n); });
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return NoThrow([n] { return Allocate(n); });
}
void* operator new(std::size_t n, std::align_val_t a) {
  return OrThrow(AllocateAligned(n, static_cast<std::size_t>(a)));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return OrThrow(AllocateAligned(n, static_cast<std::size_t>(a)));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NoThrow([n, a] { return AllocateAligned(n, static_cast<std::size_t>(a)); });
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NoThrow([n, a] { return AllocateAligned(n, static_cast<std::size_t>(a)); });
}

// The size a sized delete passes is not trusted: the block says what it is.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
