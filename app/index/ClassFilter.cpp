#include "ClassFilter.h"
