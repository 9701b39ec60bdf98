/*
 * Drives text fields with simulated taps, typing, Return and Backspace, then compares what their
 * listeners heard with an exact list of strings. A helper creates each plain field with a listener
 * that flattens every event into one line of a shared list, so order, old and new text and
 * positions are checked together. Removal happens in two stages: a removed field loses focus and
 * leaves the lists at once, but the object stays readable until a later frame, which tests reach
 * with advance().
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/native_fixture.h"

namespace engine {
namespace {

struct TextInputTest : testing::NativeFixture {
  std::vector<std::string> events;

  // The placeholder doubles as a search key: field "B" shows "B here", which findField can match.
  // Passing an owner token ties the field and its listener to that owner's lifetime.
  TextInput* field(const std::string& name, double y, Token owner = {},
                   KeyboardType keyboard = KeyboardType::Default) {
    TextInputOptions o;
    o.place = NativePlacement{160, y, 200, 30, owner};
    o.placeholder = name + " here";
    o.keyboard = keyboard;
    TextInput* f = ui.addTextField(o);
    // The name is copied into the listener because callers pass temporaries, which are gone by the
    // time an event arrives.
    f->setListener([this, name](const TextInputEvent& ev) { record(name, ev); });
    return f;
  }

  // An edit reads as old>new, start, deleted count and added text: typing 食 after 素 gives "editing
  // 素>素食 at 1 -0 +食". Positions count characters, not bytes, since 素 takes three bytes in UTF-8
  // and the next start is still 1.
  void record(const std::string& name, const TextInputEvent& ev) {
    switch (ev.phase) {
      case EditPhase::Began:
        events.push_back(name + " began");
        break;
      case EditPhase::Editing:
        events.push_back(name + " editing " + ev.oldText + ">" + ev.text + " at " +
                         std::to_string(ev.startPosition) + " -" + std::to_string(ev.deletedCount) +
                         " +" + ev.addedText);
        break;
      case EditPhase::Submitted:
        events.push_back(name + " submitted " + ev.text);
        break;
      case EditPhase::Ended:
        events.push_back(name + " ended");
        break;
    }
  }
};

// The order of the expected list matters as much as its content: "A ended" must come before "B
// began", so that two fields are not in editing at the same time.
TEST_F(TextInputTest, FocusMovesWithTapsAndEndsTheOldFieldFirst) {
  TextInput* a = field("A", 100);
  TextInput* b = field("B", 200);

  tapCentre(*a);
  ui.typeText("素");
  ui.typeText("食");
  tapCentre(*b);
  ui.typeText("x");
  // Return submits a single-line field but leaves it focused, which is why the Backspace after it
  // still edits B.
  ui.pressReturn();
  ui.pressBackspace();
  b->removeSelf();

  const std::vector<std::string> expected{
      "A began",
      "A editing >素 at 0 -0 +素",
      "A editing 素>素食 at 1 -0 +食",
      "A ended",
      "B began",
      "B editing >x at 0 -0 +x",
      "B submitted x",
      "B editing x> at 0 -1 +",
      "B ended",
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(ui.focus(), nullptr);
  EXPECT_EQ(a->text(), "素食");
  advance(20);  // the removed field is destroyed at the next frame
  EXPECT_EQ(ui.fields().size(), 1u);
}

TEST_F(TextInputTest, TappingTheFocusedFieldAgainChangesNothing) {
  TextInput* a = field("A", 100);
  tapCentre(*a);
  tapCentre(*a);
  EXPECT_EQ(events, (std::vector<std::string>{"A began"}));
}

// The text changes in all three calls; what differs is the report. Before focus and after
// clearFocus() the change is silent, and in between it counts as an edit that replaces the nine
// characters of "from code" from position 0.
TEST_F(TextInputTest, SetTextFiresEditingOnlyWhileAnEditingPhaseIsOpen) {
  TextInput* a = field("A", 100);
  a->setText("from code");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(a->text(), "from code");

  ASSERT_TRUE(ui.setFocus(a));
  a->setText("typed");
  ui.clearFocus();
  a->setText("quiet");
  EXPECT_EQ(events, (std::vector<std::string>{"A began", "A editing from code>typed at 0 -9 +typed",
                                              "A ended"}));
}

TEST_F(TextInputTest, ALimitSetBackFromTheEditingListenerStaysBounded) {
  TextInput* a = field("A", 100);
  std::string accepted;
  int calls = 0;
  // This replaces the recording listener. Calling setText here raises another Editing event, so
  // the handler must settle: "a", "ab" and "abc" are accepted, "abcd" is over three bytes and is
  // set back, and the fifth call sees "abc" and stops the chain.
  a->setListener([&](const TextInputEvent& ev) {
    if (ev.phase != EditPhase::Editing) return;
    ++calls;
    if (ev.text.size() > 3)
      a->setText(accepted);
    else
      accepted = ev.text;
  });
  ui.setFocus(a);
  for (const char* c : {"a", "b", "c", "d"})
    ui.typeText(c);
  EXPECT_EQ(a->text(), "abc");
  EXPECT_EQ(calls, 5);  // four keys and the set-back
}

// Both ways of taking a focused field away must still deliver Ended, so that a listener can pair
// each Began with an end.
TEST_F(TextInputTest, HidingOrRemovingTheFocusedFieldEndsEditing) {
  TextInput* a = field("A", 100);
  ui.setFocus(a);
  a->setVisible(false);
  EXPECT_EQ(ui.focus(), nullptr);
  EXPECT_FALSE(ui.setFocus(a));  // a hidden field takes no focus
  a->setVisible(true);
  ui.setFocus(a);
  a->removeSelf();
  EXPECT_EQ(ui.focus(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"A began", "A ended", "A began", "A ended"}));
}

TEST_F(TextInputTest, TypingWithoutFocusOrIntoAReadOnlyFieldDoesNothing) {
  TextInput* a = field("A", 100);
  ui.typeText("x");
  // A read-only field refuses focus from a tap and from code alike, so the "y" below has nowhere
  // to go.
  a->setEditable(Editable::No);
  tapCentre(*a);
  EXPECT_FALSE(ui.setFocus(a));
  ui.typeText("y");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(a->text(), "");
}

TEST_F(TextInputTest, KeyboardTypesFilterTypedText) {
  struct Case {
    KeyboardType keyboard;
    const char* typed;
    const char* kept;
  };
  // Filtering works per character, not per string: "12ab３素" keeps "12" and even loses the
  // full-width digit. Default drops the line feed and the control byte, turns the tab into a
  // space, and replaces the invalid byte 0xFF with U+FFFD, whose UTF-8 form is EF BF BD.
  const Case cases[] = {
      {KeyboardType::Number, "07-7654321", "07-7654321"},
      {KeyboardType::Number, "+886 (7) 12.5#", "+886 (7) 12.5#"},
      {KeyboardType::Number, "12ab３素", "12"},
      {KeyboardType::Url, "http://例子.tw/?q=1", "http://例子.tw/?q=1"},
      {KeyboardType::Default, "a\nb\tc\x01", "ab c"},
      {KeyboardType::Default, "bad\xff", "bad\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    TextInput* f = field("F", 100, {}, c.keyboard);
    ui.setFocus(f);
    ui.typeText(c.typed);
    EXPECT_EQ(f->text(), c.kept) << c.typed;
    f->removeSelf();
  }
}

// A composition is held apart from the text, so setting it, pressing Backspace in it and clearing
// it raise no Editing event. The typed 素 is the first thing a listener hears about.
TEST_F(TextInputTest, CompositionIsShownButCommittedOnlyByTypedText) {
  TextInput* a = field("A", 100);
  ui.setFocus(a);
  ui.setComposition("su");
  EXPECT_EQ(a->composition(), "su");
  EXPECT_EQ(a->text(), "");
  ui.pressBackspace();  // the input method edits its own composition
  ui.setComposition("");
  ui.typeText("素");
  EXPECT_EQ(a->composition(), "");
  EXPECT_EQ(events, (std::vector<std::string>{"A began", "A editing >素 at 0 -0 +素"}));
}

TEST_F(TextInputTest, BackspaceRemovesOneWholeCharacter) {
  TextInput* a = field("A", 100);
  ui.setFocus(a);
  // Both characters arrive as one edit. The first Backspace then has to take all three bytes of 素,
  // or invalid UTF-8 would be left behind.
  ui.typeText("a素");
  ui.pressBackspace();
  EXPECT_EQ(a->text(), "a");
  ui.pressBackspace();
  ui.pressBackspace();
  EXPECT_EQ(a->text(), "");
  EXPECT_EQ(events.size(), 4u);  // began, typed, two deletions; nothing for an empty field
}

// Return adds "\n" to a text box instead of submitting, and a typed "\r\n" is folded into a single
// "\n". The loop at the end confirms that no submission was reported along the way.
TEST_F(TextInputTest, ATextBoxTakesReturnAsALineBreak) {
  TextInputOptions o;
  o.place = NativePlacement{160, 200, 200, 60};
  TextInput* box = ui.addTextBox(o);
  box->setListener([this](const TextInputEvent& ev) { record("T", ev); });
  ui.setFocus(box);
  ui.typeText("一");
  ui.pressReturn();
  ui.typeText("二\r\n三");
  EXPECT_EQ(box->text(), "一\n二\n三");
  for (const std::string& e : events)
    EXPECT_EQ(e.find("submitted"), std::string::npos) << e;
}

TEST_F(TextInputTest, ListenersAreDroppedWithTheirOwnerAndTheFieldGoesAtTheNextFrame) {
  auto owner = std::make_unique<Lifetime>();
  TextInput* a = field("A", 100, owner->token());
  ui.setFocus(a);
  owner.reset();
  ui.typeText("x");  // the field is still there until the sweep, but calls no one
  advance(20);
  EXPECT_EQ(events, (std::vector<std::string>{"A began"}));
  EXPECT_TRUE(ui.fields().empty());
  EXPECT_EQ(ui.focus(), nullptr);
  // The field's drawing has to leave the stage's native layer too, not just the list of fields.
  EXPECT_EQ(stage.nativeLayer().numChildren(), 0u);
}

// removeSelf() ends editing, so the listener hears Ended after it has asked for removal. The field
// and its listener must therefore outlast the Submitted call.
TEST_F(TextInputTest, AFieldMayRemoveItselfFromItsOwnListener) {
  TextInput* a = field("A", 100);
  a->setListener([&](const TextInputEvent& ev) {
    events.push_back("event");
    if (ev.phase == EditPhase::Submitted) a->removeSelf();
  });
  ui.setFocus(a);
  ui.pressReturn();
  advance(20);
  EXPECT_EQ(events,
            (std::vector<std::string>{"event", "event", "event"}));  // began, submitted, ended
  EXPECT_TRUE(ui.fields().empty());
}

// Run under ASan: a removed field stays readable until the next frame, whatever is listed.
TEST_F(TextInputTest, ARemovedFieldLivesUntilTheNextFrame) {
  TextInput* a = field("A", 100);
  TextInput* b = field("B", 200);
  a->setText("素食");
  a->removeSelf();
  // The list and the search skip the removed field immediately, before any frame has passed, while
  // its own text and state can still be read through the old pointer.
  EXPECT_EQ(ui.fields(), (std::vector<TextInput*>{b}));
  EXPECT_EQ(ui.findField("B here"), b);
  EXPECT_EQ(a->text(), "素食");
  EXPECT_TRUE(a->removed());
  advance(20);
  EXPECT_EQ(ui.fields(), (std::vector<TextInput*>{b}));
}

// Matching is by substring: "A her" is part of the placeholder "A here", and 餐廳 is part of B's
// text. Hiding B takes it out of the search although its text is unchanged.
TEST_F(TextInputTest, FindFieldMatchesTextOrPlaceholderOfShownFields) {
  TextInput* a = field("A", 100);
  TextInput* b = field("B", 200);
  b->setText("素食餐廳");
  EXPECT_EQ(ui.findField("A her"), a);
  EXPECT_EQ(ui.findField("餐廳"), b);
  b->setVisible(false);
  EXPECT_EQ(ui.findField("餐廳"), nullptr);
}

// Eighty wide letters are meant to overflow the 200 unit box. The bounds of what is drawn may pass
// its edges by half a unit at most, which leaves room for rounding.
TEST_F(TextInputTest, LongTextScrollsSoItsEndStaysInTheBox) {
  TextInput* a = field("A", 100);
  ui.setFocus(a);
  ui.typeText(std::string(80, 'w'));
  const Bounds box = a->bounds();
  const Bounds drawn = a->view().contentBounds();
  EXPECT_LE(drawn.xMax, box.xMax + 0.5);  // the clip keeps the drawing inside the box
  EXPECT_GE(drawn.xMin, box.xMin - 0.5);
}

}  // namespace
}  // namespace engine
