#include "app/config_run.h"

#include "app/exit_banner.h"
#include "app/readdata.h"
#include "package/loaders.h"
#include "platform/registry.h"
#include "settings/configdialog.h"
#include "settings/widgets.h"
#include "sound/playlist_editor.h"
#include "trans/catalogue.h"
#include "trans/effect_preview.h"

#include <QApplication>
#include <QIcon>
#include <QListWidget>

namespace gb {

TConfigRun::TConfigRun(TSaverData &data, TRegistry &registry, int monitorCount) : data_(data), registry_(registry)
{
    // The program's icon: on the dialogs' title bars and in the about window.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/glimmerbox.svg")));
    TConfigSetup setup = TConfigSetup::FromPackage(data.package, LoadBannerImage(data.package));
    setup.monitorCount = monitorCount;
    for (int n = 1; n <= kEffectCount; ++n)
        setup.effectNames << QString::fromLatin1(EffectName(n));
    dialog_ = std::make_unique<TConfigDialog>(data.panel, setup);
    dialog_->onClose = [this](const TSettingsPanelModel &panel) {
        WriteSettings(registry_, data_.package.strings[SlotSaverName], panel);
    };
    dialog_->openLink = [](const QByteArray &address) { OpenWebLink(address); };

    QListWidget *list = dialog_->EffectList();
    TImageView *area = dialog_->PreviewArea();
    preview_ = std::make_unique<TEffectPreview>(
        [list] { return list->currentRow(); },
        // Frames are painted 1:1 at the area's top-left corner; the worker
        // reuses its bitmap, so the frame is copied.
        [area](const TBitmap32 &frame) { area->SetImage(frame.toImage()); });
    dialog_->onEffectsClick = [this] { preview_->ListClick(); };

    playlist_ = std::make_unique<TPlaylistWindow>(data.package.language, dialog_.get());
    dialog_->onPlaylistEditor = [this] { EditPlaylist(); };
}

TConfigRun::~TConfigRun()
{
    // The preview goes first: it waits for a running transition that paints
    // into the dialog.
    preview_.reset();
}

void TConfigRun::Show()
{
    preview_->Open();
    dialog_->show();
}

void TConfigRun::EditPlaylist()
{
    const QByteArray name = data_.package.strings[SlotSaverName];
    playlist_->LoadCustomPlayList(LoadCustomPlayListNoWindow(registry_, name));
    playlist_->exec();
    SaveCustomPlayList(registry_, name, playlist_->Paths());
}

} // namespace gb
