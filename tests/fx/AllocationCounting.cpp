// Every effect test in this binary may count allocations (the sweep does).
#include "support/CountingOperatorNew.h"
