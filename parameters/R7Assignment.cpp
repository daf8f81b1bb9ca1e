#include "parameters/R7Assignment.h"

namespace Kiv::R7 {

R7Assignment::~R7Assignment()
{
    // One element at a time, so a long list cannot exhaust the stack.
    R7Assignment* rest = next;
    next = nullptr;
    while (rest) {
        R7Assignment* const after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

void R7Assignment::append(R7Assignment* item)
{
    R7Assignment* last = this;
    while (last->next)
        last = last->next;
    last->next = item;
}

} // namespace Kiv::R7
