/*
 * Checks the tree of drawn objects on a stage: geometry, ownership, change tracking, and the text
 * and image objects. Parents create children with add and keep them, so the tests hold raw
 * pointers. Removing an object detaches it at once, but its memory is collected by a later frame,
 * so a removed pointer can still be used until the loop advances. Objects hand out tokens that tie
 * timers and listeners to their lifetime.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/display/circle.h"
#include "engine/display/image.h"
#include "engine/display/image_sheet.h"
#include "engine/display/rect.h"
#include "engine/display/text.h"
#include "support/stage_fixture.h"

namespace engine {
namespace {

using DisplayTree = testing::StageFixture;

TEST_F(DisplayTree, LayersAreDrawnScenesThenOverlaysThenNative) {
  Group& root = stage.root();
  // Children are drawn in index order, so the native layer at index 2 covers the other two.
  ASSERT_EQ(root.numChildren(), 3u);
  EXPECT_EQ(root.child(0), &stage.sceneLayer());
  EXPECT_EQ(root.child(1), &stage.overlayLayer());
  EXPECT_EQ(root.child(2), &stage.nativeLayer());
}

TEST_F(DisplayTree, AnchorPlacesTheBoxAndGroupsOffsetTheirChildren) {
  Group* g = stage.sceneLayer().add<Group>();
  g->setPosition(100, 50);
  Rect* centred = g->add<Rect>(40, 20);
  centred->setPosition(10, 10);
  // The default anchor is the centre. Group offset plus position puts it at (110, 60), and half of
  // 40 by 20 on either side gives x 90 to 130 and y 50 to 70.
  Bounds b = centred->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 90);
  EXPECT_DOUBLE_EQ(b.yMin, 50);
  EXPECT_DOUBLE_EQ(b.xMax, 130);
  EXPECT_DOUBLE_EQ(b.yMax, 70);

  centred->setAnchor(0, 0);
  centred->setScale(2, 2);
  // With the anchor at the top left, the box starts at x 110 and its doubled width of 80 ends at
  // 190.
  b = centred->contentBounds();
  EXPECT_DOUBLE_EQ(b.xMin, 110);
  EXPECT_DOUBLE_EQ(b.xMax, 190);
  EXPECT_DOUBLE_EQ(g->width(), 80);

  // The inverse mapping undoes offset and scale: (130 - 110) / 2 = 10 and (80 - 60) / 2 = 10.
  const Point local = centred->contentToLocal(130, 80);
  EXPECT_NEAR(local.x, 10, 1e-9);
  EXPECT_NEAR(local.y, 10, 1e-9);
}

TEST_F(DisplayTree, RotationTurnsClockwiseAboutTheAnchor) {
  Rect* r = stage.sceneLayer().add<Rect>(20, 10);
  r->setPosition(100, 100);
  r->setRotation(90);
  const Bounds b = r->contentBounds();
  EXPECT_NEAR(b.width(), 10, 1e-9);
  EXPECT_NEAR(b.height(), 20, 1e-9);
  // The box's right end points down after a clockwise quarter turn.
  const Point end = r->localToContent(20, 5);
  // Local points count from the box's top-left corner. (20, 5) lies 10 to the right of the centre
  // anchor, and the turn makes that 10 downwards: (100, 110).
  EXPECT_NEAR(end.x, 100, 1e-9);
  EXPECT_NEAR(end.y, 110, 1e-9);
}

TEST_F(DisplayTree, RemoveSelfDetachesAtOnceAndDropsBoundTimers) {
  Group* g = stage.sceneLayer().add<Group>();
  Rect* r = g->add<Rect>(10, 10);
  r->setName("box");
  int fired = 0;
  // The timer is bound to the child, so removing the parent group has to silence it as well.
  loop.after(
      10, [&] { ++fired; }, r->token());
  EXPECT_EQ(stage.sceneLayer().find("box"), r);
  g->removeSelf();
  EXPECT_EQ(stage.sceneLayer().numChildren(), 0u);
  EXPECT_EQ(stage.sceneLayer().find("box"), nullptr);
  advance(100);  // the frame collects the removed group
  EXPECT_EQ(fired, 0);
}

TEST_F(DisplayTree, RemovalListenersHearEachObjectLeavingWhileTheirOwnerLives) {
  Group* g = stage.sceneLayer().add<Group>();
  Rect* r = g->add<Rect>(10, 10);
  Rect* other = stage.sceneLayer().add<Rect>(10, 10);
  std::vector<const DisplayObject*> heard;
  auto owner = std::make_unique<Lifetime>();
  stage.addRemovalListener([&](const DisplayObject& o) { heard.push_back(&o); }, owner->token());
  g->removeSelf();
  // One removal is reported for the whole subtree, the group before its child.
  EXPECT_EQ(heard, (std::vector<const DisplayObject*>{g, r}));
  owner.reset();
  other->removeSelf();
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(DisplayTree, ClearEmptiesAGroupThatWasAlreadyRemoved) {
  Group* g = stage.sceneLayer().add<Group>();
  Rect* r = g->add<Rect>(10, 10);
  const Token child = r->token();
  g->add<Rect>(10, 10);
  g->removeSelf();
  // The group is detached but not yet collected, so clearing it is still allowed and must end its
  // children's tokens at once.
  g->clear();
  EXPECT_EQ(g->numChildren(), 0u);
  EXPECT_FALSE(child.alive());
  advance(20);  // the frame collects the group and its children
}

TEST_F(DisplayTree, InsertMovesAnObjectBetweenGroupsAndRefusesCycles) {
  Group* a = stage.sceneLayer().add<Group>();
  Group* b = stage.sceneLayer().add<Group>();
  Rect* r = a->add<Rect>(10, 10);
  Rect* s = a->add<Rect>(10, 10);
  EXPECT_TRUE(b->insert(r));
  EXPECT_EQ(a->numChildren(), 1u);
  EXPECT_EQ(r->parent(), b);
  // Index 0 puts r in front of its sibling s in the list, which moves s to 1.
  EXPECT_TRUE(a->insert(r, 0));
  EXPECT_EQ(a->indexOf(r), 0u);
  EXPECT_EQ(a->indexOf(s), 1u);
  r->toFront();
  EXPECT_EQ(a->indexOf(r), 1u);
  Group* inner = a->add<Group>();
  // inner sits inside a, so accepting a here would make the group its own ancestor.
  EXPECT_FALSE(inner->insert(a));
  EXPECT_FALSE(a->insert(a));
}

TEST_F(DisplayTree, SettersMarkTheStageDirty) {
  Rect* r = stage.sceneLayer().add<Rect>(10, 10);
  // Adding the rectangle may already have marked the stage, so the flag is reset before the
  // setters are judged.
  stage.clearDirty();
  r->setX(r->x());
  r->setPosition(r->x(), r->y());
  r->setAnchor(r->anchorX(), r->anchorY());
  r->setScale(r->xScale(), r->yScale());
  r->setRotation(r->rotation());
  EXPECT_FALSE(stage.dirty()) << "an unchanged value costs no redraw";
  r->setAlpha(0.5);
  EXPECT_TRUE(stage.dirty());
  stage.clearDirty();
  r->removeSelf();
  EXPECT_TRUE(stage.dirty());
}

TEST_F(DisplayTree, TextMeasuresItselfAndRemeasuresOnChange) {
  Text* t = stage.sceneLayer().add<Text>("店家資訊", TextStyle{.size = 16});
  const double w = t->width();
  EXPECT_GT(w, 50);
  EXPECT_GT(t->height(), 16);
  t->setText("店家資訊店家資訊");
  // Twice the characters should measure twice as wide; the tolerance of 1 leaves room for
  // rounding.
  EXPECT_NEAR(t->width(), 2 * w, 1);
  t->setWrapWidth(40);
  // Once wrapping is on, the width is the wrap width itself and not that of the longest line.
  EXPECT_DOUBLE_EQ(t->width(), 40);
  EXPECT_GT(t->metrics().lines, 1);
}

TEST_F(DisplayTree, ImagesTakeTheirGivenOrOwnSizeAndMissingFilesAreEmpty) {
  Image* back = stage.sceneLayer().add<Image>("images/back.png", 32, 30);
  EXPECT_TRUE(back->loaded());
  EXPECT_DOUBLE_EQ(back->width(), 32);
  Image* own = stage.sceneLayer().add<Image>("images/back.png");
  EXPECT_DOUBLE_EQ(own->width(), back->pixelWidth());
  EXPECT_EQ(images.load(back->path()).bitmap, back->bitmap()) << "loaded once";

  Image* missing = stage.sceneLayer().add<Image>("images/no-such-file.png", 20, 20);
  EXPECT_FALSE(missing->loaded());
  // A missing file still takes up its requested size, so the layout around it does not shift.
  EXPECT_DOUBLE_EQ(missing->width(), 20);
}

TEST_F(DisplayTree, ImageSheetSplitsFramesSideBySide) {
  ImageSheet* tick = stage.sceneLayer().add<ImageSheet>("images/switch-select.png",
                                                        SheetFrames{.frameCount = 2}, 20, 20);
  ASSERT_TRUE(tick->loaded());
  EXPECT_EQ(tick->frameCount(), 2);
  EXPECT_DOUBLE_EQ(tick->frameBox().xMin, 0);
  tick->setFrame(1);
  // Frames count from 0 and the box is in bitmap pixels, so frame 1 of 2 starts at half the pixel
  // width.
  EXPECT_DOUBLE_EQ(tick->frameBox().xMin, tick->pixelWidth() / 2.0);
  tick->setFrame(2);
  EXPECT_EQ(tick->frame(), 1) << "a frame outside the sheet is ignored";
}

TEST_F(DisplayTree, TwoStagesLiveSideBySide) {
  // Loop, text and image services are shared with the fixture's stage; the object tree must not
  // be.
  Stage other(loop, StageOptions{QINGHE_SOURCE_DIR}, text, images);
  other.sceneLayer().add<Circle>(5);
  EXPECT_EQ(stage.sceneLayer().numChildren(), 0u);
  EXPECT_EQ(other.sceneLayer().numChildren(), 1u);
}

}  // namespace
}  // namespace engine
