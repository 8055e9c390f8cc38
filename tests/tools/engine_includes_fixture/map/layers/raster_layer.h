#pragma once
#include "map/layers/layer.h"
