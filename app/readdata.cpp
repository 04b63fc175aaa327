/*
 * Loads a saver in stages: the package file, then the stored settings laid over the package
 * defaults. Unless only configuration is wanted, it goes on to the tables, the random background
 * choices, the active playlist and the exit rules. A failure stops the load at once, with the
 * reason in *why when given.
 */
#include "app/readdata.h"

#include "platform/random.h"
#include "platform/registry.h"

namespace gb {

bool LoadSaverData(const QString &path, TReadScope scope, TRegistry &registry, TSaverData &data, QString *why)
{
    // The package is read in configuration scope whatever scope is asked; the tables follow below
    // through ReadPackageTablesFile.
    if (!ReadPackageFile(path, TReadScope::Configuration, data.package, why))
        return false;
    TPackage &pkg = data.package;
    const QByteArray name = pkg.strings[SlotSaverName];
    try {
        data.settings = ReadSettings(registry, name,
                                     TSettings::FromPackage(pkg.header, pkg.strings[SlotDefaultEffects]));
    } catch (const TSettingsError &e) {
        if (why)
            *why = QString::fromUtf8(e.what());
        return false;
    }
    // The effect list read from the store replaces the package's in memory.
    pkg.strings[SlotDefaultEffects] = data.settings.Effect;
    data.panel.Show(data.settings);
    data.nameKnown = true;
    if (scope == TReadScope::Configuration)
        return true;
    if (!ReadPackageTablesFile(path, pkg, why))
        return false;

    TPackageHeader &h = pkg.header;
    if (h.RandomBackColors) {
        // Each colour packs three Random(256) values into its low, middle and high bytes.
        h.BackColor1 = uint32_t(Random(256)) | uint32_t(Random(256)) << 8 | uint32_t(Random(256)) << 16;
        h.BackColor2 = uint32_t(Random(256)) | uint32_t(Random(256)) << 8 | uint32_t(Random(256)) << 16;
    }
    if (h.RandomGradient)
        h.GradientStyle = Random(8) + 1;

    // Playlist choices: the user's own list replaces the built-in one; one
    // random melody may become the whole list.
    data.playlistCount = int(pkg.melodies.size());
    if (data.settings.UseCustomPlaylist) {
        data.customPlaylist = LoadCustomPlayListNoWindow(registry, name);
        data.playlistCount = int(data.customPlaylist.size());
    }
    // With one entry or none there is nothing to pick. The chosen entry is copied over slot 0, and
    // the list keeps its length; only playlistCount narrows it to that first entry.
    if (data.settings.PlayOneRandom && data.playlistCount > 1) {
        const int k = Random(data.playlistCount);
        if (data.settings.UseCustomPlaylist)
            data.customPlaylist[0] = data.customPlaylist[k];
        else
            pkg.melodies[0] = pkg.melodies[size_t(k)];
        data.playlistCount = 1;
    }
    data.currentMelody = 0;

    if (scope == TReadScope::Presentation) {
        // A presentation turns off the mouse and keyboard exit settings and leaves ExitESC as the
        // one exit switched on.
        data.settings.ExitMouseMove = false;
        data.settings.ExitMouseButton = false;
        data.settings.ExitKeyboard = false;
        data.settings.ExitESC = true;
    }
    return true;
}

} // namespace gb
