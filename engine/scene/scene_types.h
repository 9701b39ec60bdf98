#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/clock.h"

namespace engine {

// The record a scene is opened with (`key`, `page`, `index`, `text`, `time`, ...). An
// object; absent means empty.
using SceneParams = nlohmann::json;

enum class Phase { Will, Did };

// How a scene change or an overlay is animated.
enum class Effect { None, Fade, CrossFade, SlideLeft, SlideRight };

// "fade", "crossFade", "slideLeft", "slideRight"; anything else is Effect::None.
Effect effectFromName(std::string_view name);

enum class Modality { NotModal, Modal };

struct GotoOptions {
  Effect effect = Effect::None;
  TimeMs timeMs = 0;
  SceneParams params = SceneParams::object();
};

struct OverlayOptions {
  Modality modality = Modality::NotModal;
  Effect effect = Effect::None;
  TimeMs timeMs = 0;
  SceneParams params = SceneParams::object();
};

struct HideOptions {
  Effect effect = Effect::None;
  TimeMs timeMs = 0;
};

// What native objects (text fields, web and map views) of a scene follow, as they float
// above everything drawn: Shown once the scene has finished showing and nothing covers
// it; Covered while an overlay is up over it (from the overlay's creation to its
// destruction); Hidden from the start of its hiding; Destroyed after its destroy handler.
enum class SceneVisibility { Shown, Covered, Hidden, Destroyed };

}  // namespace engine
