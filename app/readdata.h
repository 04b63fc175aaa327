#pragma once
// The non-visual part of reading a saver at start: package, settings over
// the package defaults, background colours and the playlist choices. The
// main window turns a failure into the package error message.
#include "package/reader.h"
#include "settings/settings.h"

#include <QList>
#include <QString>

namespace gb {

class TRegistry;

struct TSaverData {
    TPackage package;
    TSettings settings;
    TSettingsPanelModel panel;
    QList<QByteArray> customPlaylist; // the user's own playlist when in use
    int playlistCount = 0;            // entries of the active playlist
    int currentMelody = 0;
    bool nameKnown = false;           // the saver name (string slot 0) has been set as the title
};

// Reads everything ReadData keeps. False with a reason in *why on any fault
// (package, settings of the wrong type, bad effect list).
bool LoadSaverData(const QString &path, TReadScope scope, TRegistry &registry, TSaverData &data, QString *why);

} // namespace gb
