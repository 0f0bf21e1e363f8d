// How readable a colour is on a background: relative luminance and contrast ratio as the web's
// accessibility guidelines (WCAG 2.x) define them, the AA and AAA levels for body text, and the
// nearest colour of the same hue that reaches AA.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace bodytag {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

// 0xRRGGBB.
Rgb RgbFromHex(std::uint32_t rrggbb);
// "#RRGGBB" in upper case.
std::string RgbToHex(Rgb colour);

// The body tag's five colours in the tag's order, each with what a browser shows when the tag
// leaves it empty. The first is the background the other four are read on.
struct TagColour {
  const char* attribute;
  Rgb browserShows;
};
inline constexpr std::array<TagColour, 5> kTagColours = {{{"bgcolor", {0xFF, 0xFF, 0xFF}},
                                                          {"text", {0x00, 0x00, 0x00}},
                                                          {"link", {0x00, 0x00, 0xEE}},
                                                          {"vlink", {0x55, 0x1A, 0x8B}},
                                                          {"alink", {0xFF, 0x00, 0x00}}}};

inline constexpr double kLevelAA = 4.5;
inline constexpr double kLevelAAA = 7.0;

// 0 for black to 1 for white: sRGB channels linearised (threshold 0.04045), weighted
// 0.2126 R + 0.7152 G + 0.0722 B.
double RelativeLuminance(Rgb colour);
// (lighter + 0.05) / (darker + 0.05): 1 to 21, the same either way round.
double ContrastRatio(Rgb a, Rgb b);
// The levels compare the exact ratio; a ratio is never rounded up to pass.
inline bool PassesAA(double ratio) { return ratio >= kLevelAA; }
inline bool PassesAAA(double ratio) { return ratio >= kLevelAAA; }
// The ratio with two decimals ("4.48"). A ratio just short of a level is cut rather than
// rounded, so that the figure shown never reads as a pass it is not: 4.4996 gives "4.49".
std::string FormatRatio(double ratio);

// The colour of the same hue and saturation (HSL) whose lightness is nearest the colour's and
// whose contrast with the background reaches target, checked on the colour as 8-bit channels.
// The colour itself when it already passes. Lightness is moved in the one direction that needs
// the smaller change; on a tie the one with the higher ratio wins, then the darker. Nothing when
// neither direction reaches target.
std::optional<Rgb> FixContrast(Rgb colour, Rgb background, double target = kLevelAA);

}  // namespace bodytag
