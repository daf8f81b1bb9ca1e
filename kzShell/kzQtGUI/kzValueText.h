#pragma once

#include <QString>

class ValueStringRequester;

// Turns a normalised value into a layer text. Literal text passes through;
// each '%' directive becomes a number or, for %N %n %t %u %v, whatever the
// requester (the bound parameter) makes of it:
//   modifiers  >lo <hi *scale + (always signed) .precision
//   terminals  l linear, f frequency (20..20000 exponential), d decibels
//              (-144..0 from 20 log10 value), %% a percent sign
// A directive that cannot be read stays in the text as it was written.
// The requester may be null.
QString formatValueText(const QString& format, double value, ValueStringRequester* requester);
