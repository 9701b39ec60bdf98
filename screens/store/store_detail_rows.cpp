/*
 * Lays out a store's detail record as pictures and texts inside a scroll view and wires its taps.
 * buildStoreDetailBody works from top to bottom: the name line and the badges return the y at
 * which they end, and RowBuilder then carries a running y from row to row, so the order of the
 * calls is the order on the page. The small functions before it decide what a field shows and
 * whether it can be tapped. Pointers to the drawn objects are collected in the StoreDetailBody
 * that is returned.
 */
#include "screens/store/store_detail_rows.h"

#include <algorithm>
#include <utility>

#include "app/state/text_code.h"
#include "app/state/texts.h"
#include "engine/widgets/button.h"
#include "screens/store/store_hours_status.h"

namespace qinghe::screens {

namespace {

constexpr double kMargin = 12;
constexpr double kTop = 12;
constexpr double kCreditSize = 22;
constexpr double kReportSize = 26;
constexpr double kReportBadgeRadius = 8;
constexpr double kNameGap = 8;
constexpr double kNameSize = 17;
constexpr double kBadgeGap = 5;
constexpr double kBadgeRowStep = 25;
constexpr double kIconSize = 18;
constexpr double kIconGap = 10;
constexpr double kTextSize = 14;
constexpr double kRowGap = 14;
constexpr double kNoteSize = 11;
constexpr int kLinkWidth = 15;

const engine::Color kBlack90{0, 0, 0, 0.9};
const engine::Color kBlack80{0, 0, 0, 0.8};
const engine::Color kGrey{0.6, 0.6, 0.6, 1};
const engine::Color kWhite{1, 1, 1, 1};

// Makes target pressable inside scroll: a drag past the slop scrolls instead.
void makePressable(engine::DisplayObject& target, engine::ScrollView& scroll,
                   std::function<void()> onPress) {
  // The listener is given the address of scroll, so scroll has to live as long as target can be
  // touched. The targets here sit in scroll's own content.
  target.setHitTest(engine::HitTest::Always);
  target.setTouchListener(
      engine::pressListener(target, {.scrollView = &scroll, .onPress = std::move(onPress)}));
}

// Stacks rows downwards from top. y_ is where the next row starts: add, note and a follow that
// goes below push it past what they drew plus kRowGap, and drop sets it back.
class RowBuilder {
 public:
  RowBuilder(engine::Group& content, double width, double top)
      : content_(content), width_(width), y_(top) {}

  double y() const { return y_; }

  InfoRow add(const std::string& icon, const std::string& text, engine::Color color,
              const std::string& name) {
    InfoRow row;
    row.icon = content_.add<engine::Image>(icon, kIconSize, kIconSize);
    row.icon->setAnchor(0, 0);
    row.icon->setPosition(kMargin, y_);
    // The text starts at 12 + 18 + 10 = 40 and keeps 12 free on the right, so on a width of 360 it
    // wraps at 308.
    const double x = kMargin + kIconSize + kIconGap;
    row.text = content_.add<engine::Text>(
        text,
        engine::TextStyle{.size = kTextSize, .color = color, .wrapWidth = width_ - x - kMargin});
    row.text->setAnchor(0, 0);
    row.text->setName(name);
    // The first line's middle meets the icon's middle.
    const double lineHeight = row.text->metrics().lines > 0
                                  ? row.text->height() / row.text->metrics().lines
                                  : row.text->height();
    // With three lines in a text 60 high, a line is 20 and the offset (18 - 20) / 2 = -1, so the
    // text starts one above the icon. y_ then grows by 60 + 14 = 74.
    row.text->setPosition(x, y_ + (kIconSize - lineHeight) / 2);
    y_ += std::max(kIconSize, row.text->height()) + kRowGap;
    return row;
  }

  // Underlines the row's first line in color.
  void underline(InfoRow& row, engine::Color color) {
    const double lineHeight = row.text->metrics().lines > 0
                                  ? row.text->height() / row.text->metrics().lines
                                  : row.text->height();
    // The cap at the wrap width keeps the line inside the text column, whatever width the text
    // reports.
    const double w = std::min(row.text->textWidth(), row.text->style().wrapWidth);
    row.underline =
        content_.add<engine::Line>(std::vector<engine::Point>{{0, 0}, {w, 0}}, color, 1);
    row.underline->setPosition(row.text->x(), row.text->y() + lineHeight);
  }

  // A text after the row's text: on its last line when the row is one line and it fits, else on
  // a line of its own below it.
  engine::Text* follow(InfoRow& row, const std::string& text, engine::Color color,
                       const std::string& name) {
    // Call this before the next row is added: a text that goes below takes the space where that
    // row would start.
    const double wrap = row.text->style().wrapWidth;
    auto* after = content_.add<engine::Text>(
        text, engine::TextStyle{.size = kTextSize, .color = color, .wrapWidth = wrap});
    after->setAnchor(0, 0);
    after->setName(name);
    const double width = row.text->textWidth();
    // With a wrap width of 308, a row text 200 wide leaves room for 108: a text of 100 goes beside
    // it, one of 120 below.
    if (row.text->metrics().lines <= 1 && width + after->textWidth() <= wrap) {
      after->setPosition(row.text->x() + width, row.text->y());
    } else {
      after->setPosition(row.text->x(), row.text->y() + row.text->height());
      // The max keeps y_ from moving up when the text ends above the place already reserved for
      // the next row.
      y_ = std::max(y_, after->y() + after->height() + kRowGap);
    }
    return after;
  }

  // A small line of its own at the left margin.
  engine::Text* note(const std::string& text, engine::Color color, const std::string& name) {
    auto* line = content_.add<engine::Text>(
        text,
        engine::TextStyle{.size = kNoteSize, .color = color, .wrapWidth = width_ - 2 * kMargin});
    line->setAnchor(0, 0);
    line->setName(name);
    line->setPosition(kMargin, y_);
    y_ += line->height() + kRowGap;
    return line;
  }

  // Takes row out: hidden, and the next row takes its place.
  void drop(InfoRow& row, double top) {
    // The objects are hidden, not removed, so row's pointers stay usable. top has to be the y()
    // read before the row was added, and no other row may have been added since, or the next one
    // would be drawn over it.
    row.icon->setVisible(false);
    row.text->setVisible(false);
    if (row.underline) row.underline->setVisible(false);
    y_ = top;
  }

 private:
  engine::Group& content_;
  double width_;
  double y_;
};

// The name line; returns its bottom.
double addNameLine(StoreDetailBody& body, engine::Group& content, engine::ScrollView& scroll,
                   const services::StoreDetail& record, double width,
                   std::function<void()> report) {
  body.creditIcon = content.add<engine::Image>(creditIcon(record), kCreditSize, kCreditSize);
  body.creditIcon->setAnchor(0, 0);
  body.creditIcon->setPosition(kMargin, kTop);
  body.creditIcon->setName("credit");

  const double nameX = kMargin + kCreditSize + kNameGap;
  // On a width of 360 the name starts at 12 + 22 + 8 = 42 and gets 360 - 42 - 8 - 26 - 12 = 272,
  // so it ends 8 short of the report icon at 322.
  const double nameWidth = width - nameX - kNameGap - kReportSize - kMargin;
  body.name = content.add<engine::Text>(
      record.name,
      engine::TextStyle{
          .font = engine::kFontBold, .size = kNameSize, .color = kBlack90, .wrapWidth = nameWidth});
  body.name->setAnchor(0, 0);
  body.name->setPosition(nameX, kTop - 1);
  body.name->setName("name");

  body.reportButton = content.add<engine::Group>();
  body.reportButton->setName("report");
  body.reportButton->setPosition(width - kMargin - kReportSize, kTop - 2);
  auto* icon =
      body.reportButton->add<engine::Image>("images/edit_gr.png", kReportSize, kReportSize);
  icon->setAnchor(0, 0);
  makePressable(*icon, scroll, std::move(report));
  if (!record.closed.empty()) {
    auto* badge = body.reportButton->add<engine::Image>(
        "images/circle_red.png", 2 * kReportBadgeRadius, 2 * kReportBadgeRadius);
    badge->setPosition(kReportSize - 2, 2);
    body.reportTotal = body.reportButton->add<engine::Text>(
        std::to_string(record.reportTotal()), engine::TextStyle{.size = 10, .color = kWhite});
    body.reportTotal->setPosition(kReportSize - 2, 2);
    body.reportTotal->setName("reportTotal");
  }
  // A short name can end above the card icon's bottom at 12 + 22 = 34, while a wrapped one reaches
  // lower and pushes down what follows.
  return std::max(kTop + kCreditSize, body.name->y() + body.name->height());
}

// The badges flowing from the left margin; returns their bottom, or top without badges.
double addBadges(StoreDetailBody& body, engine::Group& content, const app::Myapp& myapp,
                 const services::StoreDetail& record, double width, double top) {
  body.badges = content.add<engine::Group>();
  body.badges->setName("badges");
  const std::vector<TypeBadge> badges = detailTypeBadges(record.type, myapp.typeList);
  // Returning top unchanged tells the caller that there are no badges, so it adds no gap for them.
  // The empty group is still set in body.
  if (badges.empty()) return top;
  double x = kMargin;
  double y = top;
  for (const TypeBadge& badge : badges) {
    // A badge's width is known only once it is drawn, so it is placed at the running x first and
    // moved when it overruns.
    DrawnBadge drawn = addTypeBadge(*body.badges, badge, myapp, x, y);
    // On a width of 360 the limit is 348: a badge 60 wide at x = 300 would end at 360, so it goes
    // to x = 12, 25 lower, and the next starts at 12 + 60 + 5 = 77. The test x > kMargin leaves a
    // badge wider than a row where it is, since a new row would not help.
    if (x > kMargin && x + drawn.width > width - kMargin) {
      x = kMargin;
      y += kBadgeRowStep;
      drawn.box->setPosition(x, y);
      drawn.label->setPosition(x + drawn.width / 2, y + DrawnBadge::kHeight / 2);
    }
    x += drawn.width + kBadgeGap;
  }
  return y + DrawnBadge::kHeight;
}

}  // namespace

std::optional<std::string> phoneToCall(std::string_view phone) {
  if (phone.empty() || phone == " ") return std::nullopt;
  return std::string(phone);
}

std::optional<std::string> storeLink(std::string_view url) {
  if (url.empty() || url == " " || url == "無店家連結") return std::nullopt;
  return std::string(url);
}

std::string linkRowText(std::string_view url) {
  return app::textCode::subString(url, kLinkWidth);
}

std::string orUnfilled(const std::string& text) {
  return text.empty() ? app::texts::notFilledIn() : text;
}

std::string creditIcon(const services::StoreDetail& record) {
  return record.takesCards() ? "images/credit_g.png" : "images/credit_r.png";
}

std::vector<TypeBadge> detailTypeBadges(const std::vector<std::string>& types,
                                        const app::OneBased<std::string>& typeList) {
  return typeBadges(types, typeList);
}

StoreDetailBody buildStoreDetailBody(const app::Myapp& myapp, engine::ScrollView& scroll,
                                     const services::StoreDetail& record,
                                     StoreDetailBodyActions actions) {
  StoreDetailBody body;
  engine::Group& content = scroll.content();
  const double width = scroll.width();

  // Each callback is moved out of actions where it is used. That leaves actions.now untouched,
  // which is still read below.
  double y = addNameLine(body, content, scroll, record, width, std::move(actions.report)) + 10;
  const double badgesBottom = addBadges(body, content, myapp, record, width, y);
  if (badgesBottom > y) y = badgesBottom + 14;

  RowBuilder rows(content, width, y);
  body.hours = rows.add("images/later_g.png", orUnfilled(record.banking_hours), kBlack80, "hours");
  if (const auto status = hoursStatus(record, actions.now))
    body.hoursStatus = rows.follow(body.hours, status->text, status->open ? myapp.mainColor : kGrey,
                                   "hours status");

  const std::optional<std::string> phone = phoneToCall(record.phone);
  // A phone of " " also ends up as "" here, so it shows the same grey placeholder as an empty one
  // and gets no tap.
  body.phone = rows.add("images/phone_g.png", phone ? *phone : orUnfilled(""),
                        phone ? myapp.mainColor1 : kGrey, "phone");
  if (phone) {
    rows.underline(body.phone, myapp.mainColor1);
    // The number is copied into the handler, so a later tap does not depend on record.
    makePressable(*body.phone.text, scroll,
                  [call = std::move(actions.call), number = *phone] { call(number); });
  }

  body.address = rows.add("images/home_g.png", record.address, kBlack80, "address");
  body.holiday = rows.add("images/vacation.png", orUnfilled(record.holiday), kBlack80, "holiday");

  const double linkTop = rows.y();
  const std::optional<std::string> link = storeLink(record.url);
  // The row is built even without a link, so body.link's icon and text are set in both cases; its
  // underline then stays null.
  body.link = rows.add("images/link_g.png", linkRowText(record.url), myapp.mainColor1, "link");
  if (link) {
    rows.underline(body.link, myapp.mainColor1);
    makePressable(*body.link.text, scroll,
                  [open = std::move(actions.openLink), url = *link] { open(url); });
  } else {
    rows.drop(body.link, linkTop);
  }

  body.directions =
      rows.add("images/info_g.png", orUnfilled(record.directions), kBlack80, "directions");
  body.checked = rows.note(checkedLine(record), kGrey, "checked");
  return body;
}

}  // namespace qinghe::screens
