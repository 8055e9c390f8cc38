#pragma once
// Down to the frame and the map: allowed.
#include "shell/frame/bars.h"
#include "map/layers/layer.h"
