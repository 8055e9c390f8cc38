// Runs up from the core to the map.
#include "map/layers/layer.h"
