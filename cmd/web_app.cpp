/*
 * Cuts every trailing '/' off the origin before appending fixed paths; an empty origin gives bases
 * such as "/v1/".
 */
#include "cmd/web_app.h"

#include <string>

namespace qinghe::cmd {

AppSettings webAppSettings(std::string_view origin) {
  while (!origin.empty() && origin.back() == '/')
    origin.remove_suffix(1);
  const std::string base(origin);
  return AppSettings{base + "/v1/", base + "/", base + "/youtube/v3/", base + "/vi/"};
}

}  // namespace qinghe::cmd
