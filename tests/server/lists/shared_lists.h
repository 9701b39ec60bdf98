#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "server/lists/store_lists.h"

namespace qinghe::server::test {

// The lists the storages of the database at `url` share in this process; a test failure when
// there are none loaded.
inline std::shared_ptr<StoreLists> sharedLists(const std::string& url) {
  const std::string_view sqlite = "sqlite:";
  const std::string name =
      url.starts_with(sqlite)
          ? std::filesystem::weakly_canonical(url.substr(sqlite.size())).string()
          : url;
  auto lists = StoreLists::of(name, []() -> std::unique_ptr<sql::Connection> {
    throw StorageError("not the lists of the storages");
  });
  EXPECT_TRUE(lists->loaded()) << "no lists loaded for " << url;
  return lists;
}

}  // namespace qinghe::server::test
