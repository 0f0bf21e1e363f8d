// SHA-256 against the published vectors and against sha256sum on generated data fed in pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include <unistd.h>

#include "FileTestSupport.h"
#include "Sha256.h"

namespace {

using swapcore::Hex;
using swapcore::Sha256Of;

// With the processor's SHA instructions where it has them, and without.
class Sha256Both : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { swapcore::testing::UsePlainSha256(GetParam()); }
  void TearDown() override { swapcore::testing::UsePlainSha256(false); }
};
INSTANTIATE_TEST_SUITE_P(Plain, Sha256Both, ::testing::Values(false, true));

TEST_P(Sha256Both, PublishedVectors) {
  EXPECT_EQ(Hex(Sha256Of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(Sha256Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex(Sha256Of(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_P(Sha256Both, AsSha256sumForEveryLengthAroundABlockAndAnyPieces) {
  std::mt19937 rng(3);
  // A name of its own: both instances run at once under ctest -j, and one must not read the
  // other's file half written.
  const std::string path = testing::TempDir() + "sha256-input-" + std::to_string(getpid()) +
                           (GetParam() ? "-plain" : "-fast");
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 70000u}) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    filetest::Write(path, data);
    FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
    char expected[65] = {};
    ASSERT_EQ(fread(expected, 1, 64, pipe), 64u);
    pclose(pipe);
    swapcore::Sha256 pieces;
    for (std::size_t at = 0; at < data.size();) {
      const std::size_t n = std::min<std::size_t>(rng() % 100, data.size() - at);
      pieces.Update(std::string_view(data).substr(at, n));
      at += n;
    }
    SCOPED_TRACE(length);
    EXPECT_EQ(Hex(pieces.Finish()), expected);
    EXPECT_EQ(Hex(Sha256Of(data)), expected);
  }
  std::remove(path.c_str());
}

}  // namespace
