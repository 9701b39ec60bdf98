#include "screens/activities/activity_model.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/openers.h"
#include "engine/display/image.h"
#include "engine/display/rect.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"
#include "engine/widgets/button.h"
#include "screens/activities/activity_detail.h"
#include "screens/paged_list.h"

namespace qinghe::screens {

namespace {

const engine::Color kStrip{0, 0, 0, 0.7};
const engine::Color kWhite{1, 1, 1, 1};
const engine::Color kClear{0, 0, 0, 0};
constexpr double kInfoIconShare = 0.6;

// One tile of a batch, as the batch's downloads see it.
struct BatchTile {
  std::string image;
  engine::Group* slot = nullptr;
  // Its picture is not in the temporary directory: the tile downloads it.
  bool download = false;
};

// The tiles built by one call; the downloads of the call share it.
struct Batch {
  std::vector<BatchTile> tiles;
  double width = 0;
  double height = 0;
};

// Puts file (in directory, or among the app's files when directory is empty) into slot in
// place of what it shows; a file that does not decode leaves the placeholder there instead.
// Returns the picture when it loaded.
engine::Image* showPicture(engine::Group& slot, const std::string& file,
                           const std::string& directory, double width, double height) {
  slot.clear();
  auto* picture = slot.add<engine::Image>(file, width, height, directory);
  picture->setAnchor(0, 0);
  if (picture->loaded() || directory.empty()) return picture;
  picture->removeSelf();
  slot.add<engine::Image>(ActivityModel::kPlaceholder, width, height)->setAnchor(0, 0);
  return nullptr;
}

void fadeIn(engine::Tweens& tweens, engine::Image& picture) {
  picture.setAlpha(0);
  tweens.to(&picture, {{engine::Prop::Alpha, 1}},
            {.duration = ActivityModel::kFadeInMs, .label = "activity picture fade"});
}

bool shows(const engine::Group& slot, const std::string& path) {
  const auto* current = dynamic_cast<const engine::Image*>(slot.child(0));
  return current != nullptr && current->loaded() && current->path() == path;
}

// A finished download of the batch: every tile whose record has the picture's `image` (the
// saved name less its leading "v") shows it.
void pictureArrived(app::App& app, const Batch& batch, const services::ImageFile& file) {
  if (file.fileName.empty()) return;
  const std::string image = file.fileName.substr(1);
  for (const BatchTile& tile : batch.tiles) {
    if (tile.image != image || shows(*tile.slot, file.path)) continue;
    if (engine::Image* picture =
            showPicture(*tile.slot, file.fileName, file.directory, batch.width, batch.height))
      fadeIn(app.host().tweens(), *picture);
  }
}

engine::TextStyle captionStyle(const app::Myapp& myapp, double width) {
  engine::TextStyle style{.size = 12, .color = kWhite, .align = engine::TextAlign::Center};
  style.wrapWidth = width;
  if (myapp.font.size() >= 2) style.font = myapp.font(2);
  return style;
}

// The name on one line of a box as wide as the picture less kNameInset, centred in the strip;
// what does not fit on that line is cut off.
void addCaption(engine::Group& tile, const app::Myapp& myapp, const std::string& name,
                const ActivityTileGeometry& g) {
  const double boxWidth = g.tileWidth() - ActivityTileGeometry::kNameInset;
  auto* box = tile.add<engine::Container>(boxWidth, g.stripHeight());
  box->setAnchor(0, 0);
  auto* text = box->add<engine::Text>(name, captionStyle(myapp, boxWidth));
  text->setAnchor(0, 0);
  text->setName(ActivityModel::kCaptionName);
  const int lines = text->metrics().lines;
  const double lineHeight = lines > 0 ? text->height() / lines : text->height();
  box->setHeight(lineHeight);
  box->setPosition(ActivityTileGeometry::kNameInset / 2,
                   g.tileHeight() - g.stripHeight() + (g.stripHeight() - lineHeight) / 2);
}

void buildTile(app::App& app, engine::Group& tiles, engine::ScrollView& scroll, Batch& batch,
               const std::shared_ptr<const services::Activity>& record, std::size_t position) {
  const app::Myapp& myapp = app.myapp();
  const engine::Stage& stage = tiles.stage();
  const ActivityTileGeometry g{stage.contentWidth(), stage.contentHeight()};
  const double w = g.tileWidth();
  const double h = g.tileHeight();

  auto* tile = tiles.add<engine::Group>();
  tile->setName(ActivityModel::kTileName);
  tile->setPosition(g.left(position), g.top(position));

  // The picture's tap area lies under the picture, so a picture put in later keeps it.
  auto* tap = tile->add<engine::Rect>(w, h, kClear);
  tap->setAnchor(0, 0);
  tap->setHitTest(engine::HitTest::Always);
  tap->setTouchListener(
      engine::pressListener(*tap, {.scrollView = &scroll, .onPress = [&app, record] {
                                     if (record->image.empty()) return;
                                     const std::string file = record->pictureFileName();
                                     app::openBulletinImage(app, file, {file}, 1);
                                   }}));

  auto* slot = tile->add<engine::Group>();
  slot->setName(ActivityModel::kPictureName);
  const std::string file = record->pictureFileName();
  const auto cached = record->image.empty() ? std::nullopt : app.api().cachedImage(file);
  if (cached) {
    if (engine::Image* picture = showPicture(*slot, cached->fileName, cached->directory, w, h))
      fadeIn(app.host().tweens(), *picture);
  } else {
    showPicture(*slot, ActivityModel::kPlaceholder, {}, w, h);
  }
  if (!record->image.empty()) batch.tiles.push_back({record->image, slot, !cached});

  auto* strip = tile->add<engine::Rect>(w, g.stripHeight(), kStrip);
  strip->setAnchor(0, 0);
  strip->setPosition(0, h - g.stripHeight());
  addCaption(*tile, myapp, record->name, g);

  const double side = g.stripHeight();
  auto* info = tile->add<engine::Button>(engine::ButtonOptions{
      .width = side, .height = side, .scrollView = &scroll, .onPress = [&app, record] {
        showActivityDetail(app, *record);
      }});
  info->setName(ActivityModel::kInfoName);
  info->setPosition(w - side, h - side);
  auto* icon =
      info->add<engine::Image>("images/info_w.png", side * kInfoIconShare, side * kInfoIconShare);
  icon->setPosition(side / 2, side / 2);
}

// Downloads the pictures that are not in the temporary directory yet, one per tile; the
// answers end with the batch's group.
void startDownloads(app::App& app, const engine::Group& group,
                    const std::shared_ptr<const Batch>& batch) {
  for (const BatchTile& tile : batch->tiles) {
    if (!tile.download) continue;
    app.api().activityImage(tile.image, group.token(),
                            [&app, batch](services::Result<services::ImageFile> answer) {
                              if (answer)
                                pictureArrived(app, *batch, *answer);
                              else
                                app.showNetworkAlert();
                            });
  }
}

}  // namespace

engine::Group* ActivityModel::build(app::App& app, std::size_t drawn,
                                    const services::ActivityList& list,
                                    engine::ScrollView& scroll) {
  if (list.result.empty()) {
    showNoData(scroll);
    return nullptr;
  }
  if (drawn >= list.result.size()) return nullptr;
  auto* tiles = scroll.content().add<engine::Group>();
  auto batch = std::make_shared<Batch>();
  const engine::Stage& stage = scroll.stage();
  const ActivityTileGeometry g{stage.contentWidth(), stage.contentHeight()};
  batch->width = g.tileWidth();
  batch->height = g.tileHeight();
  for (std::size_t i = drawn; i < list.result.size(); ++i) {
    buildTile(app, *tiles, scroll, *batch,
              std::make_shared<const services::Activity>(list.result[i]), i + 1);
  }
  startDownloads(app, *tiles, batch);
  return tiles;
}

}  // namespace qinghe::screens
