#ifndef KXLIB_KXPARAMFILEFORMAT_H
#define KXLIB_KXPARAMFILEFORMAT_H

#include <QString>

#include "kxlib.h"

namespace kxlib {

// Words and number formats of the parameter file (*.kxlib_par). Numbers are
// always in the C locale, whatever locale the host runs in.
namespace ParamFile {

extern const char* const kRootElement;
extern const char* const kVersion;

// The running-mode word written for a mode; modes without a word of their
// own (RM_TRIGGER, unknown values) are written as "off".
QString RunModeToWord(int mode);
// The mode a word reads as; any unknown word reads as RM_OFF.
_RunMode WordToRunMode(const QString& word);

// Six significant digits, shorter of fixed and exponent notation, an
// exponent of at least two digits ("1.5e-05", "0.0008", "7.5", "0").
QString FormatNumber(double value);
QString FormatInteger(int value);

// A C-locale double. Text that is not a number, and NaN or an infinity,
// reads as 0 so that nothing but a finite value reaches the model.
double ParseNumber(const QString& text);

// A C-locale integer. Text that is not a number reads as 0; a number that
// does not fit an int reads as `outOfRange`.
int ParseInteger(const QString& text, int outOfRange);

} // namespace ParamFile
} // namespace kxlib

#endif
