#pragma once
// The configuration dialog: its controls are bound to the settings panel
// model, and every close writes the settings.
#include "settings/settings.h"

#include <QDialog>
#include <QImage>
#include <functional>

class QSpinBox;
class QButtonGroup;
class QSlider;
class QCheckBox;

namespace gb {

class TLanguage;

class TConfigDialog : public QDialog {
    Q_OBJECT
public:
    // caption: the saver name; banner: the package's configuration banner (may be null).
    TConfigDialog(TSettingsPanelModel &model, const QString &caption, const QImage &banner,
                  const TLanguage &language, QWidget *parent = nullptr);

    // Called once when the dialog closes, however it is closed.
    std::function<void(const TSettingsPanelModel &)> onClose;

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Commit();
    TSettingsPanelModel &model_;
    QSpinBox *edSeconds_ = nullptr;
    QButtonGroup *order_ = nullptr;
    QSlider *tbEffectSpeed_ = nullptr;
    QCheckBox *cbExitMouseMove_ = nullptr;
    QCheckBox *cbExitMouseButton_ = nullptr;
    QCheckBox *cbExitKeyboard_ = nullptr;
    QCheckBox *cbExitEscape_ = nullptr;
    QCheckBox *cbMute_ = nullptr;
    bool committed_ = false;
};

} // namespace gb
