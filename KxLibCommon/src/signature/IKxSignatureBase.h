#ifndef KXLIB_IKXSIGNATUREBASE_H
#define KXLIB_IKXSIGNATUREBASE_H

#include <vector>

namespace kxlib {

// Read-only view of a lighthead EEPROM image. It has no virtual destructor:
// the owner destroys the image as the class that implements it.
class IKxSignatureBase
{
public:
    virtual int GetFamily() const = 0;
    virtual std::vector<unsigned char> GetId() const = 0;
    virtual int GetPagesCount() const = 0;
    virtual std::vector<unsigned char> GetPage(int index) const = 0;
    virtual bool ArePagesFull() const = 0;

protected:
    IKxSignatureBase() {}
    IKxSignatureBase(const IKxSignatureBase&) {}
    IKxSignatureBase& operator=(const IKxSignatureBase&) { return *this; }
    ~IKxSignatureBase() {}
};

} // namespace kxlib

#endif
