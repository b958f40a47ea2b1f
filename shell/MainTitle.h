#pragma once
// The application title the main window shows (its ZAVSet.ini App_Caption),
// or the default title while there is no main window. Apart from formMain.h
// so the forms the main window opens need not include it.

#include <QString>

QString MainWindowAppTitle();
