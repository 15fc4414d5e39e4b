#pragma once
// The window's boxes answered at once (Yes to every question), so a benchmark measures the
// link and the window alone; errors and warnings are printed, not shown.

#include "ui/OperatorDialogs.h"

#include <cstdio>

class QuietDialogs : public OperatorDialogs {
public:
    void Error(const QString& text) override { std::printf("box: %s\n", qPrintable(text)); }
    void Information(const QString&) override {}
    void Warning(const QString& text) override { std::printf("warning: %s\n", qPrintable(text)); }
    bool AskYesNo(const QString&) override { return true; }
    bool AskOkCancel(const QString&) override { return true; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString SaveFile(const QString&, const QString&, const QString&) override { return {}; }
    void InformationNonBlocking(const QString&) override {}
    void ErrorNonBlocking(const QString&) override {}
};
