// Contrast of a colour on a background: the ratio against published examples, the figure shown,
// and the fix, checked against a slow transcription that walks the lightness scale one 8-bit
// colour at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Contrast.h"

namespace {

using bodytag::Rgb;

Rgb Hex(std::uint32_t rrggbb) { return bodytag::RgbFromHex(rrggbb); }

TEST(ContrastRatio, PublishedExamples) {
  const struct {
    std::uint32_t colour, background;
    const char* shown;
    bool aa, aaa;
  } cases[] = {
      {0x000000, 0xFFFFFF, "21.00", true, true},
      {0x777777, 0xFFFFFF, "4.48", false, false},
      {0x767676, 0xFFFFFF, "4.54", true, false},
      {0xFFFFFF, 0xFFFFFF, "1.00", false, false},
      {0x595959, 0xFFFFFF, "7.00", true, true},
      // The browser's default link and visited link colours on white.
      {0x0000EE, 0xFFFFFF, "9.40", true, true},
      {0x551A8B, 0xFFFFFF, "11.01", true, true},
      {0xFF0000, 0xFFFFFF, "4.00", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(bodytag::RgbToHex(Hex(c.colour)) + " on " + bodytag::RgbToHex(Hex(c.background)));
    const double ratio = bodytag::ContrastRatio(Hex(c.colour), Hex(c.background));
    EXPECT_DOUBLE_EQ(ratio, bodytag::ContrastRatio(Hex(c.background), Hex(c.colour)));
    EXPECT_EQ(bodytag::FormatRatio(ratio), c.shown);
    EXPECT_EQ(bodytag::PassesAA(ratio), c.aa);
    EXPECT_EQ(bodytag::PassesAAA(ratio), c.aaa);
  }
  EXPECT_DOUBLE_EQ(bodytag::RelativeLuminance(Hex(0x000000)), 0.0);
  EXPECT_DOUBLE_EQ(bodytag::RelativeLuminance(Hex(0xFFFFFF)), 1.0);
  // The linear part below the 0.04045 threshold: 10/255 / 12.92 for each channel.
  EXPECT_NEAR(bodytag::RelativeLuminance(Hex(0x0A0A0A)), 10 / 255.0 / 12.92, 1e-12);
}

TEST(FormatRatio, AFigureJustShortOfALevelIsCutNotRoundedUp) {
  const struct {
    double ratio;
    const char* shown;
  } cases[] = {
      {4.4776, "4.48"}, {4.4996, "4.49"}, {4.5, "4.50"},  {4.50001, "4.50"},
      {6.9951, "6.99"}, {7.0, "7.00"},    {1.004, "1.00"}, {20.999, "21.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(bodytag::FormatRatio(c.ratio), c.shown) << c.ratio;
  // #EF0000 on white is such a colour: 4.4966.
  EXPECT_EQ(bodytag::FormatRatio(bodytag::ContrastRatio(Hex(0xEF0000), Hex(0xFFFFFF))), "4.49");
}

// The slow transcription: the lightness scale of the colour's hue and saturation cut at every
// lightness where one of the three 8-bit channels changes, and walked one piece at a time away
// from the colour in each direction until a piece passes.
namespace slow {

double Linear(int channel) {
  const double c = channel / 255.0;
  if (c <= 0.04045) return c / 12.92;
  return std::pow((c + 0.055) / 1.055, 2.4);
}

double Ratio(Rgb a, Rgb b) {
  const double la = 0.2126 * Linear(a.red) + 0.7152 * Linear(a.green) + 0.0722 * Linear(a.blue);
  const double lb = 0.2126 * Linear(b.red) + 0.7152 * Linear(b.green) + 0.0722 * Linear(b.blue);
  if (la > lb) return (la + 0.05) / (lb + 0.05);
  return (lb + 0.05) / (la + 0.05);
}

struct Hsl {
  double h, s, l;
};

Hsl ToHsl(Rgb c) {
  const double r = c.red / 255.0, g = c.green / 255.0, b = c.blue / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double l = (max + min) / 2;
  if (max == min) return {0, 0, l};
  const double d = max - min;
  const double s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  double h;
  if (max == r) {
    h = (g - b) / d + (g < b ? 6 : 0);
  } else if (max == g) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  return {h * 60, s, l};
}

// Channel 0, 1 or 2 (red, green, blue) of the colour at lightness l, from 0 to 1.
double ChannelAt(const Hsl& hsl, double l, int channel) {
  const double c = (1 - std::abs(2 * l - 1)) * hsl.s;
  const double x = c * (1 - std::abs(std::fmod(hsl.h / 60, 2) - 1));
  const double m = l - c / 2;
  double rgb[3];
  const int sector = static_cast<int>(hsl.h / 60) % 6;
  if (sector == 0) {
    rgb[0] = c; rgb[1] = x; rgb[2] = 0;
  } else if (sector == 1) {
    rgb[0] = x; rgb[1] = c; rgb[2] = 0;
  } else if (sector == 2) {
    rgb[0] = 0; rgb[1] = c; rgb[2] = x;
  } else if (sector == 3) {
    rgb[0] = 0; rgb[1] = x; rgb[2] = c;
  } else if (sector == 4) {
    rgb[0] = x; rgb[1] = 0; rgb[2] = c;
  } else {
    rgb[0] = c; rgb[1] = 0; rgb[2] = x;
  }
  return rgb[channel] + m;
}

Rgb At(const Hsl& hsl, double l) {
  Rgb out;
  out.red = static_cast<std::uint8_t>(std::lround(ChannelAt(hsl, l, 0) * 255));
  out.green = static_cast<std::uint8_t>(std::lround(ChannelAt(hsl, l, 1) * 255));
  out.blue = static_cast<std::uint8_t>(std::lround(ChannelAt(hsl, l, 2) * 255));
  return out;
}

// Every lightness where a channel crosses a half step: each channel is a straight line on
// each half of the scale. Channels that cross at the same lightness (to a billionth) make one
// cut.
std::vector<double> Cuts(const Hsl& hsl) {
  std::vector<double> cuts = {0.0, 1.0};
  const double halves[2][2] = {{0.0, 0.5}, {0.5, 1.0}};
  for (int channel = 0; channel < 3; ++channel) {
    for (const auto& half : halves) {
      const double from = ChannelAt(hsl, half[0], channel);
      const double to = ChannelAt(hsl, half[1], channel);
      if (from == to) continue;
      for (int k = 0; k < 255; ++k) {
        const double step = (k + 0.5) / 255;
        if (step < std::min(from, to) || step > std::max(from, to)) continue;
        cuts.push_back(half[0] + (step - from) / (to - from) * (half[1] - half[0]));
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> merged;
  for (const double cut : cuts) {
    if (merged.empty() || cut - merged.back() >= 1e-9) merged.push_back(cut);
  }
  return merged;
}

struct Found {
  double change;
  Rgb colour;
  double ratio;
};

std::optional<Rgb> Fix(Rgb colour, Rgb background, double target) {
  if (Ratio(colour, background) >= target) return colour;
  const Hsl hsl = ToHsl(colour);
  const std::vector<double> cuts = Cuts(hsl);
  std::optional<Found> lighter, darker;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (cuts[i] < hsl.l) continue;
    const Rgb c = At(hsl, (cuts[i] + cuts[i + 1]) / 2);
    if (Ratio(c, background) >= target) {
      lighter = Found{cuts[i] - hsl.l, c, Ratio(c, background)};
      break;
    }
  }
  for (std::size_t i = cuts.size() - 1; i > 0; --i) {
    if (cuts[i] > hsl.l) continue;
    const Rgb c = At(hsl, (cuts[i - 1] + cuts[i]) / 2);
    if (Ratio(c, background) >= target) {
      darker = Found{hsl.l - cuts[i], c, Ratio(c, background)};
      break;
    }
  }
  if (!lighter && !darker) return std::nullopt;
  if (!lighter) return darker->colour;
  if (!darker) return lighter->colour;
  if (std::abs(lighter->change - darker->change) > 1e-9) {
    if (lighter->change < darker->change) return lighter->colour;
    return darker->colour;
  }
  if (lighter->ratio > darker->ratio) return lighter->colour;
  return darker->colour;
}

}  // namespace slow

std::string Name(std::optional<Rgb> c) { return c ? bodytag::RgbToHex(*c) : "nothing"; }

TEST(FixContrast, ProposesTheNearestPassingColourOfTheSameHue) {
  const struct {
    std::uint32_t colour, background;
    double target;
    const char* fixed;
  } cases[] = {
      // One 8-bit step darker is enough.
      {0x777777, 0xFFFFFF, 4.5, "#767676"},
      // The browser's active link colour on white: #EF0000 is 4.4966, just short.
      {0xFF0000, 0xFFFFFF, 4.5, "#EE0000"},
      // A colour that passes stays.
      {0x0000EE, 0xFFFFFF, 4.5, "#0000EE"},
      // Black on black turns grey: #757575 is 4.56, #747474 4.49.
      {0x000000, 0x000000, 4.5, "#757575"},
      // Against mid grey no colour at all reaches 7:1: white gives 4.48, black 4.69.
      {0x336699, 0x777777, 7.0, "nothing"},
      {0xFF0000, 0x777777, 7.0, "nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(bodytag::RgbToHex(Hex(c.colour)) + " on " + bodytag::RgbToHex(Hex(c.background)));
    EXPECT_EQ(Name(bodytag::FixContrast(Hex(c.colour), Hex(c.background), c.target)), c.fixed);
  }
}

// Random pairs, with greys and backgrounds near mid grey (where both directions can pass)
// mixed in. The slow walk stops at the first passing piece on each side, so agreeing with it
// means that no colour of the hue nearer in lightness passes; the colour itself must pass.
TEST(FixContrast, AgreesWithTheSlowWalkOnRandomPairs) {
  std::mt19937 random(20241218);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 3);
  auto any = [&] {
    return Rgb{std::uint8_t(byte(random)), std::uint8_t(byte(random)), std::uint8_t(byte(random))};
  };
  int fixed = 0, unchanged = 0, none = 0;
  for (int i = 0; i < 3000; ++i) {
    Rgb colour = any(), background = any();
    switch (kind(random)) {
      case 0: colour.green = colour.blue = colour.red; break;
      case 1: {
        const auto grey = std::uint8_t(std::uniform_int_distribution<int>(0x70, 0x7C)(random));
        background = {grey, grey, grey};
        break;
      }
      default: break;
    }
    const double target = i % 4 == 3 ? bodytag::kLevelAAA : bodytag::kLevelAA;
    SCOPED_TRACE(bodytag::RgbToHex(colour) + " on " + bodytag::RgbToHex(background) +
                 " to " + std::to_string(target));
    const std::optional<Rgb> fast = bodytag::FixContrast(colour, background, target);
    ASSERT_EQ(Name(fast), Name(slow::Fix(colour, background, target)));
    if (!fast) {
      ++none;
      // Neither end of the scale passes.
      EXPECT_LT(slow::Ratio({0, 0, 0}, background), target);
      EXPECT_LT(slow::Ratio({255, 255, 255}, background), target);
      continue;
    }
    EXPECT_GE(slow::Ratio(*fast, background), target);
    (*fast == colour ? unchanged : fixed) += 1;
  }
  // The draw reaches every outcome.
  EXPECT_GT(fixed, 1000);
  EXPECT_GT(unchanged, 100);
  EXPECT_GT(none, 10);
}

// Black or white reaches at least 4.58:1 on any background, and every hue's lightness scale ends
// in them: AA can always be reached, even on the mid greys where AAA cannot.
TEST(FixContrast, AAIsAlwaysWithinReach) {
  for (int grey = 0; grey < 256; ++grey) {
    const Rgb background{std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey)};
    for (const std::uint32_t colour : {0xFF0000u, 0x00FF00u, 0x3366CCu, 0x808080u, 0xFFFF00u}) {
      const std::optional<Rgb> fixed = bodytag::FixContrast(Hex(colour), background);
      ASSERT_TRUE(fixed) << grey << " " << colour;
      EXPECT_GE(bodytag::ContrastRatio(*fixed, background), bodytag::kLevelAA);
    }
  }
}

// The slow walk itself, on the case worked by hand: red on white darkens to #EE0000 and not a
// step less, since #EF0000 falls short.
TEST(FixContrast, TheSlowWalkStopsAtTheFirstPassingStep) {
  EXPECT_EQ(Name(slow::Fix(Hex(0xFF0000), Hex(0xFFFFFF), 4.5)), "#EE0000");
  EXPECT_LT(slow::Ratio(Hex(0xEF0000), Hex(0xFFFFFF)), 4.5);
}

}  // namespace
