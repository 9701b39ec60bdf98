// Built only by the test below: the core area links no other area, so the scene header is not
// on its include path.
#include "engine/core/clock.h"
#include "engine/scene/scene.h"
