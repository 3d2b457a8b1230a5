#pragma once

// The CIE colour values convert into each other and share one header.
#include "foundation/CCIEXYZ.h"
