#pragma once
// What the main window's units share: its message texts, the event pump of
// its long steps, the centring of forms made without owner and the reset of
// an open request.

#include <QApplication>
#include <QEventLoop>
#include <QString>
#include <QWidget>

namespace mainwin {

inline constexpr char kNoTenderOpen[] = "对不起，您还没有打开项目文件!";
inline constexpr char kCaptionHint[] = "提示";
inline constexpr char kNotProvided[] = "此功能尚未提供。";

inline void pumpEvents()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Clears OpenDialog1.Tag and the command-line file however the open ends.
struct OpenRequestReset {
    int& tag;
    QString& cmdLineFile;
    ~OpenRequestReset()
    {
        tag = 0;
        cmdLineFile.clear();
    }
};

// Forms created without owner are centred on the main window when shown.
inline void centreOn(QWidget* form, const QWidget* main)
{
    form->adjustSize();
    form->move(main->geometry().center() - form->rect().center());
}

} // namespace mainwin
