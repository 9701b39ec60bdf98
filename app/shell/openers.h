#pragma once

#include <string_view>

namespace qinghe::app {

class App;

// Typed ways into the screens that others open, so a call site names neither the scene
// nor its parameters. Each opens its screen with the usual 200 ms fade and returns whether
// the scene exists. Event thread only.

// `store_detail` for the store with this `_key`; its back button returns to the screen
// shown now (parameters `key` and `page`).
bool openStoreDetail(App& app, std::string_view key);

// `search_input`, the store search.
bool openStoreSearch(App& app);

// `location`, the area chooser, for browsing (no parameters).
bool openAreaChooser(App& app);

// `add_store`, the form that proposes a new store (no parameters).
bool openAddStore(App& app);

}  // namespace qinghe::app
