#include "settings/configdialog.h"

#include "package/language.h"
#include "platform/ansi.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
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
        layout->addWidget(img);
    }
    auto *form = new QFormLayout;
    edSeconds_ = new QSpinBox;
    edSeconds_->setRange(TSettingsPanelModel::kSecondsMin, TSettingsPanelModel::kSecondsMax);
    edSeconds_->setValue(model.edSeconds);
    form->addRow(Caption(language, "Seconds per item:"), edSeconds_);

    order_ = new QButtonGroup(this);
    auto *orderRow = new QHBoxLayout;
    const char *orderCaptions[] = {"&Sequential", "R&andom", "&Mixed"};
    for (int i = 0; i < 3; ++i) {
        auto *rb = new QRadioButton(Caption(language, orderCaptions[i]));
        rb->setChecked(model.orderButton == i);
        order_->addButton(rb, i);
        orderRow->addWidget(rb);
    }
    form->addRow(Caption(language, "Order:"), orderRow);
    // A click sets the order code; without one the code read stays as it was.
    connect(order_, &QButtonGroup::idClicked, this, [this](int id) { model_.OrderClick(id); });

    tbEffectSpeed_ = new QSlider(Qt::Horizontal);
    tbEffectSpeed_->setRange(1, 10);
    tbEffectSpeed_->setValue(model.tbEffectSpeed);
    form->addRow(Caption(language, "Effect speed:"), tbEffectSpeed_);
    layout->addLayout(form);

    auto check = [&](const char *text, bool value) {
        auto *cb = new QCheckBox(Caption(language, text));
        cb->setChecked(value);
        layout->addWidget(cb);
        return cb;
    };
    cbMute_ = check("M&ute", model.cbMute);
    cbExitMouseMove_ = check("Exit on mouse &move", model.cbExitMouseMove);
    cbExitMouseButton_ = check("Exit on mouse &click", model.cbExitMouseButton);
    cbExitKeyboard_ = check("Exit on any &key", model.cbExitKeyboard);
    cbExitEscape_ = check("Exit on &Esc", model.cbExitEscape);

    auto *buttons = new QDialogButtonBox;
    QPushButton *close = buttons->addButton(Caption(language, "Close"), QDialogButtonBox::AcceptRole);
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
