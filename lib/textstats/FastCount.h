// The four counts of a file's bytes in one vectorised pass, without decoding the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "TextImport.h"

namespace textstats {

// The instruction sets the count can use; the best one this machine has is the default.
// Tests and benchmarks choose one to compare them.
enum class CountPath { Scalar, Sse2, Avx2 };
bool CountPathSupported(CountPath path);
CountPath BestCountPath();

// Counts bytes that arrive in pieces of any size (a line break or a UTF-8 sequence may be cut
// between two pieces). The result equals CountText(DecodeForImport(all bytes)): code points
// when the whole input is valid UTF-8, else one character per byte (Windows-1252); every line
// break counts as the two characters CR LF. A NUL byte counts as an ordinary character; its
// first offset is reported, since such bytes are not text.
class ByteCounter {
 public:
  // A path this machine lacks falls back to one it has.
  explicit ByteCounter(CountPath path = BestCountPath());
  void Add(std::string_view bytes);
  TextCounts Result(std::optional<std::uint64_t>* firstNul = nullptr) const;

  // What one pass gathers; the counts follow from it at the end.
  struct Tally {
    std::int64_t spaces = 0, breaks = 0 /* CR and LF bytes */, crlf = 0, words = 0;
    std::int64_t continuation = 0, bytes = 0;
    bool prevSeparator = true;  // the start of the text counts as a separator
    bool prevCr = false;
    bool valid = true;              // UTF-8 so far
    std::size_t validatedUpTo = 0;  // in the current piece: bytes before it are checked
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::size_t cutAt = kNone;      // in the current piece: a UTF-8 sequence cut short by its end
    std::uint64_t base = 0;         // offset of the current piece in the input
    std::optional<std::uint64_t> firstNul;
  };

 private:
  CountPath path_;
  Tally tally_;
  // The start of a UTF-8 sequence cut off by the end of the last piece.
  unsigned char pending_[4] = {};
  std::size_t pendingLength_ = 0;
};

// All bytes at once.
TextCounts CountBytes(std::string_view bytes, std::optional<std::uint64_t>* firstNul = nullptr,
                      CountPath path = BestCountPath());

}  // namespace textstats
