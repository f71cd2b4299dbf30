#include "ClassIndex.h"
