/*
 * Tests CEepromSignature, an in-memory image made of an 8-byte id and a family-dependent number of
 * 32-byte pages. The first id byte is the family code and fixes the page count. Create yields an
 * image whose pages are all present and zero, while SetId with a known family leaves them missing
 * until SetPage has supplied each one. Much of what follows pins that difference between a missing
 * page and a zero page, through ArePagesFull, GetPage and copying.
 */
#include <gtest/gtest.h>

#include "signature/EepromSignature.h"

using kxlib::CEepromSignature;
using kxlib::EepromFamily;

namespace {

// Bytes 1 to 7 become 0x11 to 0x17, all nonzero and different, so a test can see whether the rest
// of the id was kept or cleared.
QByteArray Id(unsigned char family)
{
    QByteArray id(8, '\0');
    id[0] = static_cast<char>(family);
    for (int k = 1; k < 8; ++k)
        id[k] = static_cast<char>(0x10 + k);
    return id;
}

QByteArray Page(char fill)
{
    return QByteArray(32, fill);
}

} // namespace

// Pins the CRC variant through one known result, and the start value through empty input, which
// must give 0.
TEST(EepromSignatureCrc, CheckValueOfDigits)
{
    EXPECT_EQ(0xA1, CEepromSignature::CalcCRC(QByteArray("123456789")));
    EXPECT_EQ(0x00, CEepromSignature::CalcCRC(QByteArray()));
}

TEST(EepromSignatureCrc, CalcAllCrcMakesEveryPageCheckToZero)
{
    CEepromSignature sig;
    sig.Create(kxlib::EF_4_PAGES);
    QByteArray page(32, '\0');
    page.replace(0, 9, "123456789");
    // A stale value in the last byte; CalcAllCRC must overwrite it and leave it out of the sum.
    page[31] = '\x55';
    sig.SetPage(2, page);
    sig.CalcAllCRC();

    const QByteArray* stored = sig.GetPageQ(2);
    ASSERT_NE(nullptr, stored);
    // The CRC covers bytes 0 to 30 and is stored in byte 31. Running the CRC over all 32 bytes
    // then gives 0, which the loop below checks for page 2 and for the untouched zero pages.
    EXPECT_EQ(CEepromSignature::CalcCRC(page.left(31)), static_cast<unsigned char>(stored->at(31)));
    EXPECT_NE(0, static_cast<unsigned char>(stored->at(31)));
    for (int p = 0; p < sig.GetPagesCount(); ++p)
        EXPECT_EQ(0, CEepromSignature::CalcCRC(*sig.GetPageQ(p))) << "page " << p;
}

// Codes 0x20, 0x23 and 0x43 have pages; others, even the neighbouring 0x21, have none.
TEST(EepromSignatureFamily, PageCountsPerFamily)
{
    const struct
    {
        int code;
        int pages;
    } cases[] = {{0x00, 0}, {0x20, 4}, {0x23, 16}, {0x43, 80}, {0x99, 0}, {0x21, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.pages, CEepromSignature::GetFamilyPagesCount(static_cast<EepromFamily>(c.code)))
            << std::hex << c.code;
        CEepromSignature sig;
        sig.Create(static_cast<EepromFamily>(c.code));
        EXPECT_EQ(c.pages, sig.GetPagesCount()) << std::hex << c.code;
        // An image without pages does not count as full, although nothing is missing from it.
        EXPECT_EQ(c.pages > 0, sig.ArePagesFull()) << std::hex << c.code;
        // Create with an unknown code stores family 0, unlike SetId, which keeps the unknown byte.
        EXPECT_EQ(c.pages > 0 ? c.code : 0, sig.GetFamily()) << std::hex << c.code;
    }
    EXPECT_EQ(32, CEepromSignature::GetPagesSize());
}

TEST(EepromSignatureState, NewImageIsEmpty)
{
    CEepromSignature sig;
    EXPECT_EQ(0, sig.GetFamily());
    EXPECT_EQ(0, sig.GetPagesCount());
    EXPECT_FALSE(sig.ArePagesFull());
    EXPECT_EQ(std::vector<unsigned char>(8, 0), sig.GetId());
    // An absent page shows up as an empty vector from GetPage and as a null pointer from GetPageQ,
    // so callers of the latter must check before dereferencing.
    EXPECT_TRUE(sig.GetPage(0).empty());
    EXPECT_EQ(nullptr, sig.GetPageQ(0));
}

TEST(EepromSignatureState, CreateGivesZeroPages)
{
    CEepromSignature sig;
    sig.Create(kxlib::EF_16_PAGES);
    EXPECT_EQ(16, sig.GetPagesCount());
    EXPECT_TRUE(sig.ArePagesFull());
    EXPECT_EQ(std::vector<unsigned char>(32, 0), sig.GetPage(15));
    // Valid indexes are 0 to 15; one past the end and a negative index both return an empty
    // vector.
    EXPECT_TRUE(sig.GetPage(16).empty());
    EXPECT_TRUE(sig.GetPage(-1).empty());
}

// SetId sizes the image without filling it: 79 of 80 pages are not enough, and only the last one
// makes it full.
TEST(EepromSignatureState, SetIdOfKnownFamilyWaitsForEveryPage)
{
    CEepromSignature sig;
    sig.SetId(Id(0x43));
    EXPECT_EQ(0x43, sig.GetFamily());
    EXPECT_EQ(80, sig.GetPagesCount());
    EXPECT_FALSE(sig.ArePagesFull());
    EXPECT_TRUE(sig.GetPage(0).empty());
    for (int p = 0; p < 79; ++p)
        sig.SetPage(p, Page(static_cast<char>(p)));
    EXPECT_FALSE(sig.ArePagesFull());
    sig.SetPage(79, Page('\x7f'));
    EXPECT_TRUE(sig.ArePagesFull());
    EXPECT_EQ(std::vector<unsigned char>(32, 0x7f), sig.GetPage(79));
    EXPECT_EQ(Id(0x43), sig.GetIdQ());
}

TEST(EepromSignatureState, SetIdOfUnknownFamilyKeepsOnlyFamilyByte)
{
    CEepromSignature sig;
    // Starting from 16 full pages shows that an unknown family also discards the pages already
    // there.
    sig.Create(kxlib::EF_16_PAGES);
    sig.SetId(Id(0x99));
    std::vector<unsigned char> expected(8, 0);
    expected[0] = 0x99;
    EXPECT_EQ(expected, sig.GetId());
    EXPECT_EQ(0, sig.GetPagesCount());
    EXPECT_FALSE(sig.ArePagesFull());
}

// An id that is not 8 bytes long is not stored. The family already set, 0x23, survives rather than
// the 0x42 of the bad input, the other id bytes become 0, and the pages turn into present zero
// pages, so the image counts as full.
TEST(EepromSignatureState, SetIdOfWrongSizeClearsImage)
{
    for (int size : {0, 7, 9}) {
        CEepromSignature sig;
        sig.SetId(Id(0x23));
        sig.SetPage(3, Page('\x33'));
        sig.SetId(QByteArray(size, '\x42'));
        std::vector<unsigned char> expected(8, 0);
        expected[0] = 0x23;
        EXPECT_EQ(expected, sig.GetId()) << size;
        EXPECT_EQ(16, sig.GetPagesCount()) << size;
        EXPECT_TRUE(sig.ArePagesFull()) << size;
        EXPECT_EQ(std::vector<unsigned char>(32, 0), sig.GetPage(3)) << size;
    }
}

TEST(EepromSignatureState, SetPageOnlyWithValidIndexAndSize)
{
    CEepromSignature sig;
    sig.Create(kxlib::EF_16_PAGES);
    const struct
    {
        int index;
        int size;
    } refused[] = {{0, 31}, {0, 33}, {0, 0}, {16, 32}, {-1, 32}, {1000000, 32}};
    // A refused call must change nothing, so all 16 pages are compared after each attempt, not
    // just the one addressed.
    for (const auto& r : refused) {
        sig.SetPage(r.index, QByteArray(r.size, '\x11'));
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ(std::vector<unsigned char>(32, 0), sig.GetPage(p))
                << "index " << r.index << " size " << r.size << " page " << p;
    }
    sig.SetPage(15, Page('\x11'));
    EXPECT_EQ(std::vector<unsigned char>(32, 0x11), sig.GetPage(15));

    // Without a family there are no pages, so even index 0 is out of range.
    CEepromSignature empty;
    empty.SetPage(0, Page('\x11'));
    EXPECT_EQ(0, empty.GetPagesCount());
    EXPECT_TRUE(empty.GetPage(0).empty());
}

// Clear keeps the family byte and zeroes everything else, which makes the pages that were never
// set present too. Reset also drops the family and with it the pages.
TEST(EepromSignatureState, ResetAndClear)
{
    CEepromSignature sig;
    sig.SetId(Id(0x20));
    sig.SetPage(1, Page('\x01'));
    sig.Clear();
    std::vector<unsigned char> expected(8, 0);
    expected[0] = 0x20;
    EXPECT_EQ(expected, sig.GetId());
    EXPECT_TRUE(sig.ArePagesFull());
    EXPECT_EQ(std::vector<unsigned char>(32, 0), sig.GetPage(1));

    sig.Reset();
    EXPECT_EQ(std::vector<unsigned char>(8, 0), sig.GetId());
    EXPECT_EQ(0, sig.GetPagesCount());
    EXPECT_FALSE(sig.ArePagesFull());
}

TEST(EepromSignatureCopy, CopyFromKeepsMissingPagesMissing)
{
    CEepromSignature source;
    source.SetId(Id(0x20));
    source.SetPage(0, Page('\xa0'));
    source.SetPage(2, Page('\xa2'));

    CEepromSignature target;
    // The target starts larger than the source, so the copy has to shrink it from 80 pages to 4.
    target.Create(kxlib::EF_80_PAGES);
    target.CopyFrom(&source);
    EXPECT_EQ(source.GetId(), target.GetId());
    EXPECT_EQ(4, target.GetPagesCount());
    EXPECT_EQ(source.GetPage(0), target.GetPage(0));
    // Page 1 was never set in the source and must stay missing, not turn into zeros, or the target
    // would wrongly count as full.
    EXPECT_TRUE(target.GetPage(1).empty());
    EXPECT_EQ(source.GetPage(2), target.GetPage(2));
    EXPECT_FALSE(target.ArePagesFull());

    // Copying from null empties the target instead of leaving the earlier copy in place.
    target.CopyFrom(nullptr);
    EXPECT_EQ(0, target.GetPagesCount());
    EXPECT_EQ(std::vector<unsigned char>(8, 0), target.GetId());
}

TEST(EepromSignatureCopy, CopyAndAssignAreDeep)
{
    CEepromSignature a;
    a.Create(kxlib::EF_4_PAGES);
    a.SetPage(0, Page('\x01'));
    CEepromSignature b(a);
    CEepromSignature c;
    c = a;
    // Changing a after both copies were made would show through in b or c if they shared page
    // storage.
    a.SetPage(0, Page('\x02'));
    EXPECT_EQ(std::vector<unsigned char>(32, 1), b.GetPage(0));
    EXPECT_EQ(std::vector<unsigned char>(32, 1), c.GetPage(0));
    EXPECT_EQ(4, c.GetPagesCount());
}
