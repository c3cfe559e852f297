/*
 * Wraps a QToolButton as a speed button whose look follows its caption and its picture. A click in
 * Qt runs Click inside Guarded, while a change of glyph or caption ends in GlyphChanged, which
 * chooses between text, icon or both.
 */
#include "Buttons.h"

#include "FormsQt.h"

#include <QIcon>
#include <QPixmap>
#include <QToolButton>

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(std::make_unique<TPicture>()) {
    auto* button = new QToolButton;
    // A speed button never takes the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SetWidget(button);
    SetBounds(0, 0, 23, 22);
    // The button is also the context object, so the connection ends with it and cannot call into a
    // destroyed control.
    QObject::connect(button, &QToolButton::clicked, button, [this] { Guarded([this] { Click(); }); });
    glyph_->OnChange = [this](TObject*) { GlyphChanged(); };
}

TSpeedButton::~TSpeedButton() {
    // The handler captures this, so it is unhooked before the glyph is torn down.
    glyph_->OnChange = nullptr;
}

void TSpeedButton::SetFlat(bool flat) {
    flat_ = flat;
    static_cast<QToolButton*>(Widget())->setAutoRaise(flat);
}

void TSpeedButton::Click() {
    TControl::Click();
}

AnsiString TSpeedButton::GetTextValue() const {
    return FromQt(static_cast<QToolButton*>(Widget())->text());
}

void TSpeedButton::SetTextValue(const AnsiString& text) {
    static_cast<QToolButton*>(Widget())->setText(ToQt(text));
    // The style depends on whether there is text, so a new caption has to choose it again.
    GlyphChanged();
}

void TSpeedButton::GlyphChanged() {
    auto* button = static_cast<QToolButton*>(Widget());
    const QPixmap* pixmap = glyph_->Pixmap();
    if (pixmap == nullptr) {
        button->setIcon(QIcon());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return;
    }
    button->setIcon(QIcon(*pixmap));
    // Shows the picture at its own size rather than the style's default icon size.
    button->setIconSize(pixmap->size());
    button->setToolButtonStyle(button->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                        : Qt::ToolButtonTextBesideIcon);
}
