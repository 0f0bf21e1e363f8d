#include "FastCount.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#define TEXTSTATS_X86 1
#include <immintrin.h>
#endif

namespace textstats {

namespace {

using Tally = ByteCounter::Tally;
constexpr std::size_t kNone = ByteCounter::Tally::kNone;

constexpr std::size_t kCutShort = ~std::size_t{0};

// Length of the well-formed UTF-8 sequence that starts at p[i], 0 when there is none (stray
// continuation byte, overlong form, surrogate, beyond U+10FFFF), kCutShort when the bytes up
// to n are the valid start of one.
std::size_t SequenceLength(const unsigned char* p, std::size_t i, std::size_t n) {
  unsigned c = p[i];
  std::size_t extra;
  unsigned lo = 0x80, hi = 0xBF;
  if (c < 0xC2) return 0;
  if (c < 0xE0) {
    extra = 1;
  } else if (c < 0xF0) {
    extra = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c < 0xF5) {
    extra = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if (i + k >= n) return kCutShort;
    unsigned b = p[i + k];
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
  }
  return extra + 1;
}

// Checks the sequence at p[pos]; false when it is cut short by the end of the piece.
bool CheckSequence(Tally& t, const unsigned char* p, std::size_t pos, std::size_t n) {
  std::size_t len = SequenceLength(p, pos, n);
  if (len == kCutShort) {
    t.cutAt = pos;
    return false;
  }
  if (len == 0)
    t.valid = false;
  else
    t.validatedUpTo = pos + len;
  return true;
}

void TallyScalar(Tally& t, const unsigned char* p, std::size_t from, std::size_t n) {
  for (std::size_t i = from; i < n; ++i) {
    unsigned char c = p[i];
    bool separator = c == ' ' || c == '\r' || c == '\n';
    t.words += !separator && t.prevSeparator;
    t.prevSeparator = separator;
    t.spaces += c == ' ';
    t.breaks += c == '\r' || c == '\n';
    t.crlf += c == '\n' && t.prevCr;
    t.prevCr = c == '\r';
    t.continuation += (c & 0xC0) == 0x80;
    if (c == 0 && !t.firstNul) t.firstNul = t.base + i;
  }
}

// Checks the UTF-8 sequences that start at or after from, up to one cut short by the end of the
// piece.
void ValidateScalar(Tally& t, const unsigned char* p, std::size_t from, std::size_t n) {
  for (std::size_t i = std::max(from, t.validatedUpTo); t.valid && i < n; ++i) {
    if (p[i] < 0x80 || i < t.validatedUpTo) continue;
    if (!CheckSequence(t, p, i, n)) return;
  }
}

// Checks the UTF-8 sequences that start at the high bytes (bits of high) of the 64-byte block
// at blockStart. Only blocks that hold a byte above 0x7F get here.
void ValidateBlock(Tally& t, const unsigned char* p, std::size_t blockStart, std::size_t n,
                   std::uint64_t high) {
  for (;;) {
    // Bytes before validatedUpTo belong to a sequence already checked.
    std::size_t skip = t.validatedUpTo > blockStart ? t.validatedUpTo - blockStart : 0;
    high = skip >= 64 ? 0 : high & (~std::uint64_t{0} << skip);
    if (!high) return;
    std::size_t pos = blockStart + static_cast<std::size_t>(__builtin_ctzll(high));
    // A sequence cut short by the end of the piece is finished with the next piece.
    if (!CheckSequence(t, p, pos, n) || !t.valid) return;
  }
}

#if TEXTSTATS_X86

namespace sse2 {
using V = __m128i;
constexpr int kWidth = 16;
inline V Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
inline V Set1(char c) { return _mm_set1_epi8(c); }
inline V Zero() { return _mm_setzero_si128(); }
inline V Eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
inline V Or(V a, V b) { return _mm_or_si128(a, b); }
inline V And(V a, V b) { return _mm_and_si128(a, b); }
inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
inline V Sub(V a, V b) { return _mm_sub_epi8(a, b); }
inline V MinUnsigned(V a, V b) { return _mm_min_epu8(a, b); }
inline V LessSigned(V a, V b) { return _mm_cmplt_epi8(a, b); }
// Each byte's predecessor: cur moved up one byte, the last byte of prev in front.
inline V ByteBefore(V cur, V prev) {
  return _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(prev, 15));
}
inline std::uint64_t HighBits(V v) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(v));
}
inline std::int64_t SumBytes(V v) {
  V sums = _mm_sad_epu8(v, _mm_setzero_si128());
  return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}
#include "FastCountKernel.inc"
}  // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif
namespace avx2 {
using V = __m256i;
constexpr int kWidth = 32;
inline V Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}
inline V Set1(char c) { return _mm256_set1_epi8(c); }
inline V Zero() { return _mm256_setzero_si256(); }
inline V Eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
inline V Sub(V a, V b) { return _mm256_sub_epi8(a, b); }
inline V MinUnsigned(V a, V b) { return _mm256_min_epu8(a, b); }
inline V LessSigned(V a, V b) { return _mm256_cmpgt_epi8(b, a); }
inline V ByteBefore(V cur, V prev) {
  // [high half of prev, low half of cur], then each 16-byte lane takes its last byte in front.
  return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(prev, cur, 0x21), 15);
}
inline std::uint64_t HighBits(V v) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
}
inline std::int64_t SumBytes(V v) {
  V sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
  __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return _mm_cvtsi128_si64(pair) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(pair, pair));
}
#include "FastCountKernel.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // TEXTSTATS_X86

}  // namespace

bool CountPathSupported(CountPath path) {
  switch (path) {
    case CountPath::Scalar:
      return true;
#if TEXTSTATS_X86
    case CountPath::Sse2:
      return true;
    case CountPath::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif
    default:
      return false;
  }
}

CountPath BestCountPath() {
  static const CountPath best = CountPathSupported(CountPath::Avx2)   ? CountPath::Avx2
                                : CountPathSupported(CountPath::Sse2) ? CountPath::Sse2
                                                                      : CountPath::Scalar;
  return best;
}

ByteCounter::ByteCounter(CountPath path) : path_(CountPathSupported(path) ? path : BestCountPath()) {}

void ByteCounter::Add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  Tally& t = tally_;
  t.validatedUpTo = 0;
  t.cutAt = kNone;
  if (pendingLength_ > 0 && t.valid) {
    // Finish the sequence the last piece cut short with the first bytes of this one.
    unsigned char joined[8];
    std::size_t taken = std::min<std::size_t>(n, 4 - pendingLength_);
    std::memcpy(joined, pending_, pendingLength_);
    std::memcpy(joined + pendingLength_, p, taken);
    std::size_t len = SequenceLength(joined, 0, pendingLength_ + taken);
    if (len == kCutShort) {
      std::memcpy(pending_ + pendingLength_, p, taken);
      pendingLength_ += taken;
      t.validatedUpTo = n;
    } else {
      if (len == 0) t.valid = false;
      t.validatedUpTo = len == 0 ? 0 : len - pendingLength_;
      pendingLength_ = 0;
    }
  }
  std::size_t done = 0;
#if TEXTSTATS_X86
  if (path_ == CountPath::Avx2)
    done = avx2::CountBlocks(t, p, n);
  else if (path_ == CountPath::Sse2)
    done = sse2::CountBlocks(t, p, n);
#endif
  TallyScalar(t, p, done, n);
  if (t.valid && t.cutAt == kNone) ValidateScalar(t, p, done, n);
  if (t.valid && t.cutAt != kNone) {
    pendingLength_ = n - t.cutAt;
    std::memcpy(pending_, p + t.cutAt, pendingLength_);
  }
  t.bytes += static_cast<std::int64_t>(n);
  t.base += n;
}

TextCounts ByteCounter::Result(std::optional<std::uint64_t>* firstNul) const {
  const Tally& t = tally_;
  if (firstNul) *firstNul = t.firstNul;
  // A sequence still cut short at the end of the input is not UTF-8.
  const bool utf8 = t.valid && pendingLength_ == 0;
  TextCounts c;
  c.total = t.bytes - (utf8 ? t.continuation : 0);
  // Each lone CR and lone LF becomes CR LF: every CR and LF byte, less both bytes of each pair.
  c.total += t.breaks - 2 * t.crlf;
  c.spaces = t.spaces;
  c.chars = c.total - c.spaces;
  c.words = t.words;
  return c;
}

TextCounts CountBytes(std::string_view bytes, std::optional<std::uint64_t>* firstNul,
                      CountPath path) {
  ByteCounter counter(path);
  counter.Add(bytes);
  return counter.Result(firstNul);
}

}  // namespace textstats
