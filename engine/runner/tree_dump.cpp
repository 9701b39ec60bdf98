/*
 * Turns the current state of the app into one JSON object. Names and history come from the probe,
 * alerts and text fields from the native UI, drawn texts and images from collectVisible, and log
 * lines from the host. The keys are written in all cases, with null or empty values where a source
 * has nothing.
 */
#include "engine/runner/tree_dump.h"

#include <cmath>

#include "engine/host/app_probe.h"
#include "engine/host/host.h"
#include "engine/native/native_ui.h"
#include "engine/runner/visible_tree.h"

namespace engine {

namespace {

// Boxes in content units, rounded to 1/100 so dumps compare well.
double round2(double v) {
  // A value of 12.346 becomes 1234.6, rounds to 1235 and comes out as 12.35.
  return std::round(v * 100) / 100;
}

void putBox(nlohmann::json& j, const Bounds& b) {
  j["x"] = round2(b.xMin);
  j["y"] = round2(b.yMin);
  j["width"] = round2(b.width());
  j["height"] = round2(b.height());
}

}  // namespace

nlohmann::json dumpTree(Host& host, const AppProbe* probe) {
  nlohmann::json out = nlohmann::json::object();
  // Without a probe or a native UI the alert stays null and the fields array stays empty.
  NativeUi* ui = probe ? probe->nativeUi() : nullptr;
  out["scene"] = probe ? probe->sceneName() : std::string();
  const std::string overlay = probe ? probe->overlayName() : std::string();
  out["overlay"] = overlay.empty() ? nlohmann::json(nullptr) : nlohmann::json(overlay);
  out["history"] = probe ? probe->history() : std::vector<std::string>{};

  out["alert"] = nullptr;
  if (ui) {
    if (auto alert = ui->currentAlert()) {
      out["alert"] = {
          {"title", alert->title}, {"message", alert->message}, {"buttons", alert->buttons}};
    }
  }

  const VisibleTree visible = collectVisible(host.stage());
  auto texts = nlohmann::json::array();
  for (const auto& t : visible.texts) {
    nlohmann::json j = {{"text", t.text}};
    // This is the full box, not the clipped part in seen, so x or y can be negative for an object
    // that is partly off the content area.
    putBox(j, t.bounds);
    texts.push_back(std::move(j));
  }
  out["texts"] = std::move(texts);
  auto images = nlohmann::json::array();
  for (const auto& i : visible.images) {
    nlohmann::json j = {{"file", i.file}};
    putBox(j, i.bounds);
    images.push_back(std::move(j));
  }
  out["images"] = std::move(images);

  auto fields = nlohmann::json::array();
  if (ui) {
    for (TextInput* f : ui->fields()) {
      // Removed fields are left out, while hidden ones stay in the list with visible set to false.
      if (f->removed()) continue;
      nlohmann::json j = {{"text", f->text()},
                          {"placeholder", f->placeholder()},
                          {"visible", f->shown()},
                          {"focused", f->focused()},
                          {"multiline", f->multiline()}};
      putBox(j, f->bounds());
      fields.push_back(std::move(j));
    }
  }
  out["fields"] = std::move(fields);
  out["platformLog"] = host.log().lines();
  return out;
}

}  // namespace engine
