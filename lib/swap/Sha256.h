// SHA-256 (FIPS 180-4), for telling whether a file still holds the bytes a run wrote or a preview
// saw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace swapcore {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void Update(std::string_view bytes);
  Digest Finish();  // once; the object is spent

 private:
  void Blocks(const std::uint8_t* p, std::size_t count);
  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

Digest Sha256Of(std::string_view bytes);
// 64 lowercase hex digits, as sha256sum prints them.
std::string Hex(const Digest& digest);

namespace testing {
// Computes without the processor's SHA instructions (or with them again, where it has them).
void UsePlainSha256(bool plain);
}  // namespace testing

}  // namespace swapcore
