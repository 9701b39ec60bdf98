#pragma once

#include <nlohmann/json.hpp>

namespace engine {

class AppProbe;
class Host;

// What the app shows now, as JSON: scene, overlay (null when none), history, alert (null or
// {title, message, buttons}), texts and images (the visible ones, in drawing order, with
// their boxes on the content area), fields (every native text field and box with its text,
// placeholder, visible, focused and box) and platformLog (its lines). probe may be null.
nlohmann::json dumpTree(Host& host, const AppProbe* probe);

}  // namespace engine
