#pragma once
// The tests' temporary folder lives with the rest of their support.
#include "support/TempFolder.h"
