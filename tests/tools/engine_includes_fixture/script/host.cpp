// Down to the application: allowed.
#include "shell/app/app.h"
