#pragma once
#include "import/tracker_fixtures.h"
