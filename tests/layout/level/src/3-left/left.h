// Two folders of one floor: neither may include the other.
#include "right/right.h"
