// Speed buttons: small buttons with a picture that act on press and release.
#pragma once

#include "Controls.h"

#include <memory>

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* owner);
    ~TSpeedButton() override;

    // The picture shown on the button (PNG bytes through LoadFromData).
    TPicture* Glyph() { return glyph_.get(); }
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);

    void Click() override;

protected:
    AnsiString GetTextValue() const override;
    void SetTextValue(const AnsiString& text) override;
    void ApplyColor() override {}

private:
    void GlyphChanged();

    std::unique_ptr<TPicture> glyph_;
    bool flat_ = false;
};
