#pragma once

#include <string>

#include "engine/display/image.h"

namespace engine {

// How frames lie in a sheet: frameWidth x frameHeight pixels each, left to right, then
// the next row. A frameCount of 0 takes every whole frame in the file; a frameCount with
// no frame size splits the file into that many frames side by side.
struct SheetFrames {
  int frameWidth = 0;
  int frameHeight = 0;
  int frameCount = 0;
};

// An image that shows one frame of a sheet (a two-frame tick box: 0 empty, 1 ticked).
class ImageSheet : public Image {
 public:
  ImageSheet(Stage& stage, const std::string& file, SheetFrames frames, double width = 0,
             double height = 0, const std::string& baseDir = {});

  int frameCount() const { return count_; }
  int frame() const { return frame_; }
  // Frames are counted from 0; an index outside the sheet is ignored.
  void setFrame(int index);
  const SheetFrames& frames() const { return frames_; }
  // The pixel box of the current frame in the file.
  Bounds frameBox() const;

 private:
  SheetFrames frames_;
  int count_ = 0;
  int frame_ = 0;
};

}  // namespace engine
