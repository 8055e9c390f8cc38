// Runs up from the frame to the application.
#include "shell/app/app.h"
