// A failure as the user reads it: a kind and a reason in Chinese, never a
// C++ type name or the system's English.
#include "common/ErrorText.h"
#include "common/RmbConvert.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

// Failures are turned into a kind and a reason the user can read, and numbers into plain digits,
// and the results are compared with fixed text. failureReasonText works on the message alone,
// failureClassText on the exception, and failureMessage joins both under a heading. The two
// exception types here are local to this test, so the routines can know them by type name at most,
// not by class.
struct SqliteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct AccessWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

TEST(ErrorText, ReasonsInTheUsersWords)
{
    const struct {
        const char* system;
        const char* said;
    } cases[] = {
        {"Permission denied", "权限不足"},
        {"cannot write /tmp/x.tkzj: Permission denied", "权限不足"},
        {"No space left on device", "磁盘空间不足"},
        {"database or disk is full", "磁盘空间不足"},
        {"Read-only file system", "磁盘只读，不能写入"},
        {"database is locked", "数据库正被其他程序使用"},
        {"database disk image is malformed", "数据库文件已损坏"},
        {"No such file or directory", "文件或文件夹不存在"},
        {"磁盘已满", "磁盘已满"},                 // Chinese stays as written
        {"  单位工程名称不能为空  ", "单位工程名称不能为空"},
        {"injected", "操作未能完成"},             // nothing the user can read
        {"", "操作未能完成"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(common::failureReasonText(QString::fromUtf8(c.system)), QString::fromUtf8(c.said)) << c.system;
}

TEST(ErrorText, KindsNeverNameTheClass)
{
    EXPECT_EQ(common::failureClassText(SqliteError("no such table: X")), QStringLiteral("数据库错误"));
    // Nothing in "page 3" points to a kind, so it must come from the type's name; renaming the
    // type would break this case.
    EXPECT_EQ(common::failureClassText(AccessWriteError("page 3")), QStringLiteral("接口文件错误"));
    EXPECT_EQ(common::failureClassText(std::bad_alloc()), QStringLiteral("内存不足"));
    // The same type as the next case: here the message decides, and "Permission denied" makes it a
    // file error.
    EXPECT_EQ(common::failureClassText(std::runtime_error("open x.zip: Permission denied")), QStringLiteral("文件读写错误"));
    EXPECT_EQ(common::failureClassText(std::runtime_error("injected")), QStringLiteral("程序运行错误"));
    EXPECT_EQ(common::failureMessage(QStringLiteral("保存文件出错！"), std::runtime_error("No space left on device")),
              QStringLiteral("保存文件出错！\r\n异常类名称:文件读写错误\r\n异常信息:磁盘空间不足"));
}

// Numbers as the grids and reports show them: plain digits, never an exponent.
TEST(ValueText, PlainDigits)
{
    // 1e20 and 0.00001 have to be written out in full, while "2e+05" is already text and passes
    // unchanged; an empty value gives empty text.
    const struct {
        QVariant value;
        const char* shown;
    } cases[] = {
        {200000.0, "200000"}, {1234567.891, "1234567.891"}, {0.00001, "0.00001"}, {1e20, "100000000000000000000"},
        {-2.5e-7, "-0.00000025"}, {QVariant(42), "42"}, {QStringLiteral("2e+05"), "2e+05"}, {QVariant(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RmbConvert::valueText(c.value), QString::fromUtf8(c.shown)) << c.shown;
}
