#pragma once
// Down to the frame and the map: allowed.
#include "map/layers/layer.h"
#include "shell/frame/bars.h"
