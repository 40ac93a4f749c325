#ifndef KXLIB_EEPROMSIGNATURE_H
#define KXLIB_EEPROMSIGNATURE_H

#include <QByteArray>

#include <vector>

#include "signature/IKxSignatureBase.h"

namespace kxlib {

// Family code of a lighthead EEPROM (id byte 0); it fixes the page count.
enum EepromFamily
{
    EF_NONE = 0x00,
    EF_4_PAGES = 0x20,
    EF_16_PAGES = 0x23,
    EF_80_PAGES = 0x43
};

enum
{
    EEPROM_ID_SIZE = 8
};

// Byte image of a lighthead EEPROM: an 8-byte id whose first byte names the
// family, and the family's pages of 32 bytes, each closed by a CRC-8 over
// its first 31 bytes. An empty page entry is a page not read yet. Final:
// owners delete it as this class, the interface has no virtual destructor.
class CEepromSignature final : public IKxSignatureBase
{
public:
    CEepromSignature();
    CEepromSignature(const CEepromSignature& other);
    CEepromSignature& operator=(const CEepromSignature& other);
    ~CEepromSignature();

    void Reset();
    void Create(EepromFamily family);
    void Clear();

    int GetFamily() const override;
    int GetIdSize() const;
    const QByteArray& GetIdQ() const;
    std::vector<unsigned char> GetId() const override;
    void SetId(const QByteArray& id);

    int GetPagesCount() const override;
    const QByteArray* GetPageQ(int index) const;
    std::vector<unsigned char> GetPage(int index) const override;
    void SetPage(int index, const QByteArray& data);
    bool ArePagesFull() const override;

    void CalcAllCRC();
    void CopyFrom(const IKxSignatureBase* other);

    static int GetFamilyPagesCount(EepromFamily family);
    static int GetPagesSize();
    static unsigned char CalcCRC(const QByteArray& data);

private:
    void MakePages(int count, bool zeroFilled);

    QByteArray m_id;
    std::vector<QByteArray> m_pages;
};

} // namespace kxlib

#endif
