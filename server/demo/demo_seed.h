#pragma once

#include "server/demo/demo_data.h"
#include "server/storage/storage.h"

namespace qinghe::server {

// The demo data as storage seed data; store keys are "demo0001", "demo0002", ...
SeedData seedFromDemo(const demo::DemoData& data);

}  // namespace qinghe::server
