#pragma once
// Finding the controls of a dialog the way a translation or a user sees them:
// by their object names, and the pages that show.
#include <QList>
#include <QTabWidget>

namespace gbtest {

template <typename T> T *Named(QObject &parent, const char *name)
{
    return parent.findChild<T *>(QString::fromLatin1(name));
}

inline QList<int> VisiblePages(const QTabWidget &pages)
{
    QList<int> visible;
    for (int i = 0; i < pages.count(); ++i)
        if (pages.isTabVisible(i))
            visible << i;
    return visible;
}

} // namespace gbtest
