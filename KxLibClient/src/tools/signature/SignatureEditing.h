#ifndef KXCLIENT_SIGNATUREEDITING_H
#define KXCLIENT_SIGNATUREEDITING_H

// The lighthead signature editor's logic apart from its window: the page
// write request and the check of its answer, the unit conversions between
// the record and the form, the text rule of the EEPROM fields, and the
// update of an image with only the fields the user changed.

#include <QByteArray>

#include "signature/DIDLightheadLayout.h"

class QObject;
class QValidator;

namespace kxlib {

class CDIDLightheadFormat;
class CEepromSignature;

namespace did {

// Room for the answer to one page write, and how long one page may take.
const int kAnswerCapacity = 256;
const int kPageTimeoutMs = 10000;
// The bytes that end the device's answer to a page write.
extern const char kAnswerEnd[];
const int kAnswerEndLength = 2;

// Text factors between the record (A, W, s) and the form (mA, mW, us).
const double kMilli = 1000.0;
const double kMicro = 1000000.0;

// "UL#", the page index in decimal, "#", the 32 page bytes as 64 lower-case
// hexadecimal digits, and a carriage return.
QByteArray PageRequest(int index, const QByteArray& page);

// True when the answer holds "UL#0" within its first `capacity` bytes. The
// library copies at most the capacity and adds no terminator, so nothing
// beyond it is read.
bool IsPageAcknowledged(const unsigned char* answer, int capacity);

// The EEPROM holds RC Thermal and Max On Time in steps of 10 us; their form
// fields show what will be stored.
const double kTimeStepMicro = didlayout::kRcThermal.scale * kMicro;

// RC Thermal as it will be stored: the nearest step, rounded by the page
// conversion's own rule.
double StoredRcThermalView(double viewValue);
// Max On Time as it will be stored: the step at or below the typed value, so
// the LED's maximum on time never ends above what the user typed.
double StoredMaxOnTimeView(double viewValue);
// The same for a record value (seconds), as a signature file holds it: the
// step at or below it, so an opened file's maximum on time never ends above
// what its maker wrote.
double StoredMaxOnTime(double recordValue);

// Form value of a record value: value x factor.
double ToView(double recordValue, double factor);
// Record value of a form value: value / factor.
double FromView(double viewValue, double factor);
// The wavelength field shows the integer part of the record's value (units
// of 10 nm), limited to the field's 0 - 255.
int WavelengthToView(double recordValue);

// Validator of the EEPROM's text fields (vendor, model, serial number,
// circuit description): printable 8-bit characters only, as the EEPROM
// stores one byte per character; the line edit's length limit keeps the
// text inside its field.
QValidator* EepromTextValidator(QObject* parent);

// Writes into a full image that carries the record header only the fields in
// which `edited` differs from `shown` (the record as the form showed it when
// it was filled from this image), the header's circuit count when the number
// of circuits changed, whole pages of added circuits and zero pages for
// removed ones, then recomputes the page CRCs. Every other byte of the image
// stays as it was, also where the form cannot show the stored value (a count
// of 0, a voltage above the form's range, reserved bytes, bytes after a
// text's end). False, image untouched, when the image is not full or the
// edited record cannot be encoded.
bool PatchSignature(CEepromSignature& image, const CDIDLightheadFormat& shown,
                    const CDIDLightheadFormat& edited);

// True when the image is full and page 0 begins with the record header.
bool HasRecordHeader(const CEepromSignature& image);

} // namespace did
} // namespace kxlib

#endif
