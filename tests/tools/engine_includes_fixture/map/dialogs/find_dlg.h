#pragma once
#include "map/view/map_view.h"
