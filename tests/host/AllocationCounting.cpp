// The host tests may count allocations (the processor's process).
#include "support/CountingOperatorNew.h"
