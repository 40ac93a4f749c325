// Saving a parameter file on a disk that is full: the good file already there
// stays byte for byte as it was and the save reports false; with room again
// the same save replaces it. The disk is a tmpfs of 16 KiB in this test's own
// mount namespace.
#include <gtest/gtest.h>

#include "ModelTestController.h"
#include "support/TinyDisk.h"

using kxtest::CModelTestController;
using kxtest::CTinyDisk;

namespace {

const char kSaved[] = "params.kxlib_par";
// Far smaller than the parameter file, and not a parameter file at all, so
// that any change of it shows.
const QByteArray kOldFile("<kept/>\n");

class ParamFileFullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_disk.Mount(&error)) << error.toStdString();
        ASSERT_TRUE(m_disk.Put(kSaved, kOldFile));
        kxtest::SetUpStandardModel(m_ctrl, 4, 1, 2);
    }

    bool Save() { return m_ctrl.SaveParamsToFile(m_disk.FilePath(kSaved).toStdString()); }

    CTinyDisk m_disk{16384};
    CModelTestController m_ctrl;
};

TEST_F(ParamFileFullDisk, KeepsTheOldFileAndReportsFalse)
{
    ASSERT_TRUE(m_disk.Fill());
    EXPECT_FALSE(Save());
    EXPECT_EQ(m_disk.Read(kSaved), kOldFile);
    // Nothing half-written is left beside it either.
    EXPECT_EQ(m_disk.Files(), (QStringList{"filler", kSaved}));
}

TEST_F(ParamFileFullDisk, WithRoomTheSaveReplacesTheFile)
{
    EXPECT_TRUE(Save());
    const QByteArray saved = m_disk.Read(kSaved);
    EXPECT_TRUE(saved.contains("<kxlib_params")) << saved.constData();
    EXPECT_TRUE(saved.trimmed().endsWith("</kxlib_params>")) << saved.constData();
}

} // namespace
