#pragma once
#include "map/view/dialog_seams.h"
