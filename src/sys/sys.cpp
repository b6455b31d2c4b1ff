// Keeps the library non-empty until each concern brings its own file.
#include "sys/exception.h"
