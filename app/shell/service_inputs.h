#pragma once

#include <optional>
#include <string>

#include "app/state/myapp.h"
#include "services/endpoints.h"
#include "services/service_config.h"

// What the services are handed, made from the app state.
namespace qinghe::app {

// The endpoint addresses, device id and network options of myapp.
services::ServiceConfig serviceConfigOf(const Myapp& myapp);

// `location`, the position and `selectType` of myapp.
services::NearbyQuery nearbyQueryOf(const Myapp& myapp, std::optional<services::Sort> sort = {});

// name, with the position of myapp.
services::SearchQuery searchQueryOf(const Myapp& myapp, std::string name);

}  // namespace qinghe::app
