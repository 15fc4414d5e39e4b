#pragma once
// Tests reach the window's controls as the stored settings do: by their object names.

#include <QObject>
#include <QtGlobal>

template <class T> T* Ctl(const QObject& root, const char* name) {
    T* found = root.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}
