#pragma once
// The main window's three editing frames.

#include "cost/shell/frames/UnitDXGCXX.h"
#include "cost/shell/frames/UnitZYXX.h"
#include "cost/shell/frames/unitGCXX.h"
