// The contrast rows of the colours page: ratios and marks for the colours the tag gives, live
// as colours are picked, and Fix putting the proposed colour in place as a pick would.
#include <QFrame>

#include "WindowFixture.h"

namespace {

struct Shown {
  QString ratio, aa, aaa;
  bool fix;  // whether a Fix button is offered
};

class PagehueContrast : public PagehueWindow {
 protected:
  static constexpr const char* kRows[] = {"Text", "Link", "VLink", "ALink"};
  Shown Row(const char* key) const {
    return {LabelText(("lblContrast" + std::string(key)).c_str()),
            LabelText(("lblAAMark" + std::string(key)).c_str()),
            LabelText(("lblAAAMark" + std::string(key)).c_str()),
            !Find<QPushButton>(QStringLiteral("btnFix%1").arg(key))->isHidden()};
  }
  QPushButton* Fix(const char* key) const {
    return Find<QPushButton>(QStringLiteral("btnFix%1").arg(key));
  }
  void ExpectRows(const std::vector<Shown>& expected) const {
    ASSERT_EQ(expected.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(kRows[i]);
      const Shown row = Row(kRows[i]);
      EXPECT_EQ(row.ratio, expected[i].ratio);
      EXPECT_EQ(row.aa, expected[i].aa);
      EXPECT_EQ(row.aaa, expected[i].aaa);
      EXPECT_EQ(row.fix, expected[i].fix);
    }
  }
};

const QString kPass = QStringLiteral(" \u2713"), kFail = QStringLiteral(" \u2717");
const Shown kBlackOnWhite{"21.00:1", "AA" + kPass, "AAA" + kPass, false};
const Shown kLinkOnWhite{"9.40:1", "AA" + kPass, "AAA" + kPass, false};
const Shown kVisitedOnWhite{"11.01:1", "AA" + kPass, "AAA" + kPass, false};
const Shown kRedOnWhite{"4.00:1", "AA" + kFail, "AAA" + kFail, true};

TEST_F(PagehueContrast, AtStartTheRowsReadTheBrowsersColoursOnWhiteAndSaySo) {
  ExpectRows({kBlackOnWhite, kLinkOnWhite, kVisitedOnWhite, kRedOnWhite});
  const QString tip = Find<QLabel>("lblContrastText")->toolTip();
  EXPECT_TRUE(tip.contains("No text colour is set: a browser shows #000000")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("No background colour is set: compared with white (#FFFFFF)"))
      << tip.toStdString();
  EXPECT_TRUE(Fix("ALink")->isEnabled());
  EXPECT_TRUE(Fix("ALink")->toolTip().contains("#EE0000")) << Fix("ALink")->toolTip().toStdString();
}

TEST_F(PagehueContrast, EveryPickUpdatesTheRowsItTouches) {
  // Row 2 is text, 1 the background.
  Pick(2, QColor("#777777"));
  ExpectRows({Shown{"4.48:1", "AA" + kFail, "AAA" + kFail, true}, kLinkOnWhite, kVisitedOnWhite,
              kRedOnWhite});
  Pick(2, QColor("#595959"));
  ExpectRows({Shown{"7.00:1", "AA" + kPass, "AAA" + kPass, false}, kLinkOnWhite, kVisitedOnWhite,
              kRedOnWhite});

  Pick(1, QColor(Qt::black));
  ExpectRows({Shown{"3.00:1", "AA" + kFail, "AAA" + kFail, true},
              Shown{"2.23:1", "AA" + kFail, "AAA" + kFail, true},
              Shown{"1.91:1", "AA" + kFail, "AAA" + kFail, true},
              Shown{"5.25:1", "AA" + kPass, "AAA" + kFail, false}});
  const QString tip = Find<QLabel>("lblContrastText")->toolTip();
  EXPECT_TRUE(tip.contains("The text colour #595959. Compared with the background #000000."))
      << tip.toStdString();

  // A cancelled dialog stores the swatch's white: the background stays black.
  Pick(1, std::nullopt);
  EXPECT_EQ(Row("Text").ratio, "3.00:1");
}

TEST_F(PagehueContrast, FixPutsTheNearestPassingColourInPlaceAsAPickWould) {
  Pick(2, QColor("#777777"));
  Fix("Text")->click();
  EXPECT_EQ(Edit(2)->text(), "#767676");
  EXPECT_EQ(Find<QFrame>("Shape2")->palette().color(QPalette::Window), QColor("#767676"));
  EXPECT_EQ(Row("Text").ratio, "4.54:1");
  EXPECT_FALSE(Row("Text").fix);

  // The active link was never picked: its fix starts from the browser's red.
  Fix("ALink")->click();
  EXPECT_EQ(Edit(5)->text(), "#EE0000");
  EXPECT_EQ(Row("ALink").aa, "AA" + kPass);
  EXPECT_TRUE(CreateTag().contains("text=\"#767676\" link=\"\" vlink=\"\" alink=\"#EE0000\""))
      << Memo()->toPlainText().toStdString();
  // The dialog opens at the fixed colour.
  Pick(5, std::nullopt);
  ASSERT_FALSE(colourAsked.empty());
  EXPECT_EQ(colourAsked.back(), QColor("#EE0000"));

  // A light colour on a dark background is fixed lighter.
  Pick(1, QColor("#202040"));
  Pick(3, QColor("#3030A0"));
  ASSERT_TRUE(Row("Link").fix);
  Fix("Link")->click();
  const QColor fixed(Edit(3)->text());
  EXPECT_GT(fixed.lightness(), QColor("#3030A0").lightness());
  EXPECT_NEAR(fixed.hslHue(), QColor("#3030A0").hslHue(), 2);
  EXPECT_FALSE(Row("Link").fix);
}

}  // namespace
