// The engine tests may count allocations (the part's audio-thread calls).
#include "support/CountingOperatorNew.h"
