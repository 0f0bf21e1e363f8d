#include "Contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bodytag {

namespace {

double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Hsl {
  double hue = 0, saturation = 0, lightness = 0;  // degrees, 0 to 1, 0 to 1
};

Hsl ToHsl(Rgb colour) {
  const double r = colour.red / 255.0, g = colour.green / 255.0, b = colour.blue / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  Hsl hsl;
  hsl.lightness = (max + min) / 2;
  const double chroma = max - min;
  if (chroma == 0) return hsl;
  hsl.saturation = chroma / (1 - std::abs(2 * hsl.lightness - 1));
  if (max == r) {
    hsl.hue = 60 * std::fmod((g - b) / chroma + 6, 6);
  } else if (max == g) {
    hsl.hue = 60 * ((b - r) / chroma + 2);
  } else {
    hsl.hue = 60 * ((r - g) / chroma + 4);
  }
  return hsl;
}

std::uint8_t Channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255), 0L, 255L));
}

Rgb FromHsl(const Hsl& hsl) {
  const double a = hsl.saturation * std::min(hsl.lightness, 1 - hsl.lightness);
  auto f = [&](double n) {
    const double k = std::fmod(n + hsl.hue / 30, 12);
    return hsl.lightness - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  return {Channel(f(0)), Channel(f(8)), Channel(f(4))};
}

struct Candidate {
  double change;
  Rgb colour;
  double ratio;
};

// Every channel grows with lightness, so past the colour's own lightness the ratio first falls
// (while the colour nears the background) and then rises: the lightnesses that pass form one
// interval ending at the end of the scale, and bisection finds where it begins.
std::optional<Candidate> Search(const Hsl& start, Rgb background, double target, double end) {
  auto at = [&](double lightness) {
    Hsl hsl = start;
    hsl.lightness = lightness;
    return FromHsl(hsl);
  };
  if (ContrastRatio(at(end), background) < target) return std::nullopt;
  double failing = start.lightness, passing = end;
  for (int i = 0; i < 64 && failing != passing; ++i) {
    const double middle = (failing + passing) / 2;
    if (middle == failing || middle == passing) break;
    (ContrastRatio(at(middle), background) >= target ? passing : failing) = middle;
  }
  // Two channels that step at the same lightness step at slightly different ones in floating
  // point; the colour just past both is the one on the scale.
  const double past = std::clamp(passing + (end > start.lightness ? 1e-9 : -1e-9), 0.0, 1.0);
  const Rgb found = at(past);
  return Candidate{std::abs(passing - start.lightness), found, ContrastRatio(found, background)};
}

}  // namespace

Rgb RgbFromHex(std::uint32_t rrggbb) {
  return {static_cast<std::uint8_t>(rrggbb >> 16), static_cast<std::uint8_t>(rrggbb >> 8),
          static_cast<std::uint8_t>(rrggbb)};
}

std::string RgbToHex(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

double RelativeLuminance(Rgb colour) {
  return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) +
         0.0722 * Linear(colour.blue);
}

double ContrastRatio(Rgb a, Rgb b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string FormatRatio(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ratio);
  for (const double level : {kLevelAA, kLevelAAA}) {
    if (ratio < level && std::strtod(text, nullptr) >= level) {
      std::snprintf(text, sizeof text, "%.2f", std::floor(ratio * 100) / 100);
      break;
    }
  }
  return text;
}

std::optional<Rgb> FixContrast(Rgb colour, Rgb background, double target) {
  if (ContrastRatio(colour, background) >= target) return colour;
  const Hsl start = ToHsl(colour);
  const std::optional<Candidate> lighter = Search(start, background, target, 1.0);
  const std::optional<Candidate> darker = Search(start, background, target, 0.0);
  if (!lighter && !darker) return std::nullopt;
  if (!lighter) return darker->colour;
  if (!darker) return lighter->colour;
  // Changes this close are the same change measured twice.
  if (std::abs(lighter->change - darker->change) > 1e-9)
    return (lighter->change < darker->change ? lighter : darker)->colour;
  return (lighter->ratio > darker->ratio ? lighter : darker)->colour;
}

}  // namespace bodytag
