/*
 * Ties FX_LongDel to its name during static initialisation.
 */
#include "fx/delay/FX_LongDel.h"

static const FX_Registration registration("FX_LongDel", &fxCreate<FX_LongDel>);
