/*
 * Holds an EEPROM image in memory as an id and a list of pages, and keeps the two consistent. The
 * family byte of the id decides how many pages exist, so each operation that changes the id also
 * rebuilds the page list. After SetId() with a known family the pages are empty placeholders,
 * SetPage() fills them one by one, and ArePagesFull() tells when the image is complete. Create()
 * and Clear() instead give zero-filled pages that count as full at once. Checksums change only
 * when CalcAllCRC() is called.
 */
#include "signature/EepromSignature.h"

namespace kxlib {

namespace {
const int kPageSize = 32;
}

// The id has its full eight bytes from the start, because GetFamily() and GetPagesCount() read
// byte 0 without checking the size.
CEepromSignature::CEepromSignature() : m_id(EEPROM_ID_SIZE, '\0') {}

CEepromSignature::CEepromSignature(const CEepromSignature& other)
    : IKxSignatureBase(other), m_id(other.m_id), m_pages(other.m_pages)
{}

CEepromSignature& CEepromSignature::operator=(const CEepromSignature& other)
{
    if (this != &other) {
        m_id = other.m_id;
        m_pages = other.m_pages;
    }
    return *this;
}

CEepromSignature::~CEepromSignature() {}

void CEepromSignature::Reset()
{
    m_id = QByteArray(EEPROM_ID_SIZE, '\0');
    m_pages.clear();
}

// A family without pages leaves the image as Reset() made it: a zero id and no pages.
void CEepromSignature::Create(EepromFamily family)
{
    Reset();
    const int count = GetFamilyPagesCount(family);
    if (count <= 0)
        return;
    m_id[0] = static_cast<char>(family);
    MakePages(count, true);
}

void CEepromSignature::Clear()
{
    const char family = m_id.isEmpty() ? '\0' : m_id.at(0);
    m_id = QByteArray(EEPROM_ID_SIZE, '\0');
    // The family byte must be back in place before the next line, since GetPagesCount() derives
    // the page count from it.
    m_id[0] = family;
    MakePages(GetPagesCount(), true);
}

int CEepromSignature::GetFamily() const
{
    // The byte is read as signed, so 0xFF is returned as -1; the known family codes all lie below
    // 0x80 and stay positive.
    return static_cast<signed char>(m_id.at(0));
}

int CEepromSignature::GetIdSize() const
{
    return m_id.size();
}

const QByteArray& CEepromSignature::GetIdQ() const
{
    return m_id;
}

std::vector<unsigned char> CEepromSignature::GetId() const
{
    return std::vector<unsigned char>(m_id.constBegin(), m_id.constEnd());
}

// An id of the wrong length is not stored: the image is cleared but keeps its previous family. An
// id of the right length with an unknown family keeps only its first byte and has no pages.
void CEepromSignature::SetId(const QByteArray& id)
{
    if (id.size() != EEPROM_ID_SIZE) {
        Clear();
        return;
    }
    m_id = id;
    const int count = GetPagesCount();
    if (count > 0)
        MakePages(count, false); // every page must be read before the image is full
    else
        Clear();
}

int CEepromSignature::GetPagesCount() const
{
    // The family byte comes from the device: only a known code is taken as
    // a family (any other byte is no value of the enumeration at all).
    const unsigned char family = static_cast<unsigned char>(m_id.at(0));
    switch (family) {
    case EF_4_PAGES:
    case EF_16_PAGES:
    case EF_80_PAGES:
        return GetFamilyPagesCount(static_cast<EepromFamily>(family));
    default:
        return 0;
    }
}

// The pointer refers into the page list, so it must not be kept across calls that rebuild the
// list. A page not read yet gives a pointer to an empty array, not null.
const QByteArray* CEepromSignature::GetPageQ(int index) const
{
    if (index < 0 || index >= GetPagesCount() || index >= static_cast<int>(m_pages.size()))
        return nullptr;
    return &m_pages[static_cast<size_t>(index)];
}

std::vector<unsigned char> CEepromSignature::GetPage(int index) const
{
    const QByteArray* page = GetPageQ(index);
    if (page == nullptr)
        return std::vector<unsigned char>();
    return std::vector<unsigned char>(page->constBegin(), page->constEnd());
}

void CEepromSignature::SetPage(int index, const QByteArray& data)
{
    if (data.size() != kPageSize)
        return;
    if (index < 0 || index >= GetPagesCount() || index >= static_cast<int>(m_pages.size()))
        return;
    m_pages[static_cast<size_t>(index)] = data;
}

bool CEepromSignature::ArePagesFull() const
{
    const int count = GetPagesCount();
    if (count <= 0 || static_cast<int>(m_pages.size()) < count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (m_pages[static_cast<size_t>(i)].size() != kPageSize)
            return false;
    }
    return true;
}

void CEepromSignature::CalcAllCRC()
{
    for (QByteArray& page : m_pages) {
        // A 32-byte page gets the CRC of bytes 0 to 30 in byte 31. Placeholders are skipped and
        // stay empty.
        if (page.size() > 1)
            page[page.size() - 1] = static_cast<char>(CalcCRC(page.left(page.size() - 1)));
    }
}

void CEepromSignature::CopyFrom(const IKxSignatureBase* other)
{
    if (other == nullptr) {
        Reset();
        return;
    }
    // Copying onto itself would lose the data, because SetId() below replaces the pages before
    // they are read.
    if (other == this)
        return;
    const std::vector<unsigned char> id = other->GetId();
    // The id goes first, as it creates the page slots SetPage() needs. Pages still unread in the
    // source arrive empty, fail the size check there and stay unread here.
    SetId(QByteArray(reinterpret_cast<const char*>(id.data()), static_cast<int>(id.size())));
    const int count = other->GetPagesCount();
    for (int j = 0; j < count; ++j) {
        const std::vector<unsigned char> page = other->GetPage(j);
        SetPage(j, QByteArray(reinterpret_cast<const char*>(page.data()),
                              static_cast<int>(page.size())));
    }
}

int CEepromSignature::GetFamilyPagesCount(EepromFamily family)
{
    switch (family) {
    case EF_4_PAGES:
        return 4;
    case EF_16_PAGES:
        return 16;
    case EF_80_PAGES:
        return 80;
    default:
        return 0;
    }
}

int CEepromSignature::GetPagesSize()
{
    return kPageSize;
}

unsigned char CEepromSignature::CalcCRC(const QByteArray& data)
{
    // 1-Wire CRC-8: polynomial x^8 + x^5 + x^4 + 1, reflected (0x8C), init 0.
    unsigned char crc = 0;
    // Bits are taken lowest first. The single byte 0x01 runs through 0x8C, 0x46, 0x23, 0x9D, 0xC2,
    // 0x61 and 0xBC to the result 0x5E.
    for (char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x01) ? static_cast<unsigned char>((crc >> 1) ^ 0x8C)
                               : static_cast<unsigned char>(crc >> 1);
    }
    return crc;
}

void CEepromSignature::MakePages(int count, bool zeroFilled)
{
    m_pages.assign(static_cast<size_t>(count > 0 ? count : 0),
                   zeroFilled ? QByteArray(kPageSize, '\0') : QByteArray());
}

} // namespace kxlib
