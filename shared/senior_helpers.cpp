#include "senior_helpers.h"
