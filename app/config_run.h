#pragma once
// The configuration run's assembly: the dialog of settings/ with what lives
// above it wired in through its hooks: the effect names and the live effect
// preview (trans/), the playlist editor (sound/), the browser for links, and
// the key store for the settings and the user's playlist.
#include <QByteArray>
#include <memory>

namespace gb {

class TConfigDialog;
class TEffectPreview;
class TPlaylistWindow;
class TRegistry;
struct TSaverData;

class TConfigRun {
public:
    // data: read for the configuration run; it must outlive this object.
    TConfigRun(TSaverData &data, TRegistry &registry, int monitorCount);
    ~TConfigRun();

    // Shows the dialog and starts the preview timer.
    void Show();

    // btnPlaylistEditorClick: loads the user's playlist into the editor,
    // shows it modally, then saves it, however the editor was closed.
    void EditPlaylist();

    TConfigDialog &Dialog() const { return *dialog_; }
    TEffectPreview &Preview() const { return *preview_; }
    TPlaylistWindow &PlaylistWindow() const { return *playlist_; }

private:
    TSaverData &data_;
    TRegistry &registry_;
    std::unique_ptr<TConfigDialog> dialog_;
    std::unique_ptr<TEffectPreview> preview_;
    std::unique_ptr<TPlaylistWindow> playlist_;
};

} // namespace gb
