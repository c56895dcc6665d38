// A low floor that reaches up: the layout check is to refuse it.
#include "high/high.h"
