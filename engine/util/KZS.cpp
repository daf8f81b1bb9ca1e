/*
 * Gives the engine's base class its destructor and an empty queueUnload.
 */
#include "engine/util/KZS.h"

KZS::~KZS() = default;

void KZS::queueUnload(std::uint32_t) { }
