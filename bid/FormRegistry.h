#pragma once
// Forms of the libraries the main window sits on (the workbench's dialogs),
// registered by the program before the form table is made; the table makes
// each in its class's place of the order.

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

void RegisterForm(const QString& className, std::function<QObject*()> make, std::function<void()> clear);

struct RegisteredFormMaker {
    const char* className;   // lives as long as the program
    std::function<QObject*()> make;
    std::function<void()> clear;
};
const std::vector<RegisteredFormMaker>& RegisteredForms();
