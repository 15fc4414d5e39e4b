#pragma once
// Every control of the window carries its layout name as objectName, so the names the
// later operations, the stored settings and the tests use are the same.

#include <QLatin1String>
#include <QObject>

#include <utility>

template <class W, class... Args> W* MakeNamed(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QLatin1String(name));
    return w;
}
