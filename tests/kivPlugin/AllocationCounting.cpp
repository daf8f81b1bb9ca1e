// The plug-in tests may count allocations (the assignment table's audio-thread calls).
#include "support/CountingOperatorNew.h"
