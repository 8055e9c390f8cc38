#include "map/layers/raster_layer.h"
