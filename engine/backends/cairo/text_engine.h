#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/display/text_measurer.h"

namespace engine {

// Lays out texts with Pango, wrapped texts broken into lines by breakLines. Measuring and
// drawing use the same cached layouts, so the numbers an app measures are the numbers drawn.
// One per stage; event thread only.
class TextEngine : public TextMeasurer {
 public:
  TextEngine();
  ~TextEngine() override;
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  TextMetrics measure(const std::string& text, const TextStyle& style) override;
  std::size_t cachedLayouts() const;
  void clearCache();

  struct Impl;  // defined inside the Cairo backend only
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
