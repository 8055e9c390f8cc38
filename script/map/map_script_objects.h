// The map's script objects as the application's scripting makes them: the
// Map with its Navigation, the receiver's GPS object and the data objects a
// script makes by name. CAppScripting installs these unless another set was
// installed first.
#pragma once

#include "script/app_data_objects.h"

IAppDataObjects& MapScriptObjects();
