#include "settings/configdialog.h"

#include "package/language.h"
#include "platform/ansi.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace gb {
namespace {

// Control captions are package-language bytes (Windows-1252) with '&' accelerators.
QString Caption(const TLanguage &language, const char *text)
{
    return FromAnsi(language.Translate(QByteArray(text)));
}

} // namespace

TConfigDialog::TConfigDialog(TSettingsPanelModel &model, const QString &caption, const QImage &banner,
                             const TLanguage &language, QWidget *parent)
    : QDialog(parent), model_(model)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    if (!banner.isNull()) {
        auto *img = new QLabel;
        img->setPixmap(QPixmap::fromImage(banner));
        img->setAlignment(Qt::AlignCenter);
        layout->addWidget(img);
    }
    auto group = [&](const char *title) {
        auto *box = new QGroupBox(Caption(language, title));
        layout->addWidget(box);
        return box;
    };

    auto *duration = new QHBoxLayout(group("Image Duration"));
    auto *secondsLabel = new QLabel(Caption(language, "&Display each image for"));
    edSeconds_ = new QSpinBox;
    edSeconds_->setRange(TSettingsPanelModel::kSecondsMin, TSettingsPanelModel::kSecondsMax);
    edSeconds_->setValue(model.edSeconds);
    secondsLabel->setBuddy(edSeconds_);
    duration->addWidget(secondsLabel);
    duration->addWidget(edSeconds_);
    duration->addWidget(new QLabel(Caption(language, "seconds")));
    duration->addStretch();

    auto *orderRow = new QHBoxLayout(group("Item Order"));
    order_ = new QButtonGroup(this);
    const char *orderCaptions[] = {"&Sequential", "&Random", "&Shuffle"};
    for (int i = 0; i < 3; ++i) {
        auto *rb = new QRadioButton(Caption(language, orderCaptions[i]));
        rb->setChecked(model.orderButton == i);
        order_->addButton(rb, i);
        orderRow->addWidget(rb);
    }
    orderRow->addStretch();
    // A click sets the order code; without one the code read stays as it was.
    connect(order_, &QButtonGroup::idClicked, this, [this](int id) { model_.OrderClick(id); });

    auto *speed = new QHBoxLayout(group("Speed"));
    tbEffectSpeed_ = new QSlider(Qt::Horizontal);
    tbEffectSpeed_->setRange(1, 10);
    tbEffectSpeed_->setValue(model.tbEffectSpeed);
    speed->addWidget(new QLabel(Caption(language, "Smooth")));
    speed->addWidget(tbEffectSpeed_);
    speed->addWidget(new QLabel(Caption(language, "Fast")));

    auto *sound = new QVBoxLayout(group("Sound"));
    cbMute_ = new QCheckBox(Caption(language, "&Mute sounds"));
    cbMute_->setChecked(model.cbMute);
    sound->addWidget(cbMute_);

    auto *exits = new QVBoxLayout(group("Exit Conditions"));
    auto exitBox = [&](const char *text, bool TSettingsPanelModel::*field) {
        auto *cb = new QCheckBox(Caption(language, text));
        cb->setChecked(model_.*field);
        exits->addWidget(cb);
        connect(cb, &QCheckBox::clicked, this, [this, cb, field](bool checked) {
            model_.*field = checked;
            model_.ExitConditionClick(field);
            cb->setChecked(model_.*field);
        });
        return cb;
    };
    cbExitMouseMove_ = exitBox("&Mouse Move", &TSettingsPanelModel::cbExitMouseMove);
    cbExitMouseButton_ = exitBox("Mouse &Button Click", &TSettingsPanelModel::cbExitMouseButton);
    cbExitKeyboard_ = exitBox("&Keyboard Button", &TSettingsPanelModel::cbExitKeyboard);
    cbExitEscape_ = exitBox("&ESC Button", &TSettingsPanelModel::cbExitEscape);

    auto *buttons = new QDialogButtonBox;
    QPushButton *close = buttons->addButton(Caption(language, "Close"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void TConfigDialog::Commit()
{
    if (committed_)
        return;
    committed_ = true;
    model_.SetSeconds(edSeconds_->value());
    model_.SetEffectSpeed(tbEffectSpeed_->value());
    model_.cbMute = cbMute_->isChecked();
    model_.cbExitMouseMove = cbExitMouseMove_->isChecked();
    model_.cbExitMouseButton = cbExitMouseButton_->isChecked();
    model_.cbExitKeyboard = cbExitKeyboard_->isChecked();
    model_.cbExitEscape = cbExitEscape_->isChecked();
    if (onClose)
        onClose(model_);
}

void TConfigDialog::done(int result)
{
    Commit();
    QDialog::done(result);
}

void TConfigDialog::closeEvent(QCloseEvent *event)
{
    Commit();
    QDialog::closeEvent(event);
}

} // namespace gb
