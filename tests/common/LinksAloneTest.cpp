// Built against libcommon and nothing of a program: no globals defined
// here, no Qt Widgets, no shell. That it links is the test; the cases make
// sure the routines it pulls in work on their own.

#include "common/IniFile.h"
#include "common/RmbConvert.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CommonAlone, AmountsAndIniFilesWorkWithoutAProgram)
{
    EXPECT_EQ(RmbConvert::CurrencyToChineseUpper(1234.5), QStringLiteral("壹仟贰佰叁拾肆元伍角整"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ZAVSet.ini"));
    common::IniFile ini;
    ini.writeString(QStringLiteral("Set"), QStringLiteral("Key"), QStringLiteral("orlinde"));
    ASSERT_TRUE(ini.save(path));
    common::IniFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.readString(QStringLiteral("Set"), QStringLiteral("Key")), QStringLiteral("orlinde"));
}
