#include "ConvertTestSupport.h"
