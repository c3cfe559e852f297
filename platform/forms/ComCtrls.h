// Page controls with their tab sheets, and progress bars.
#pragma once

#include "Controls.h"

#include <vector>

class TPageControl;
class QTabWidget;

// A page of a page control; its caption is the tab's text.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return pageControl_; }
    // Adds the sheet as the last page of the control (and makes the control its parent);
    // null takes it out.
    void SetPageControl(TPageControl* pageControl);
    // Index among the pages; -1 without a page control.
    int PageIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool visible);

    void SetParent(TWinControl* parent) override;

protected:
    AnsiString GetTextValue() const override { return caption_; }
    void SetTextValue(const AnsiString& text) override;
    void AttachWidget() override;
    void DetachWidget() override;
    void PlaceWidget() override;
    // Only the active page is on view, whatever the sheet's Visible says.
    void ApplyVisible() override {}

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    AnsiString caption_;
};

// Selecting a page from code (ActivePage, ActivePageIndex) does not run OnChange; a page
// chosen by the user does, after it is shown. Only the active page is ever on view. A tab is
// as wide as its caption with a small margin, as in the class library.
class TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Null outside 0 .. PageCount() - 1.
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const;
    // A sheet of another control, or null, changes nothing.
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    // An index outside the pages changes nothing.
    void SetActivePageIndex(int index);
    // Tabs in several rows are not offered by Qt's tab bar: the flag is kept, and the
    // tabs scroll when they do not fit.
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool value) { multiLine_ = value; }

    TNotifyEvent OnChange;

    QTabWidget* Tabs() const;

    // Used by the sheets.
    void AddPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void UpdateTab(TTabSheet* page);
    // Used by the tab widget when the user picks a page.
    void UserChangedPage();

    QWidget* ClientWidget() const override;

private:
    std::vector<TTabSheet*> pages_;
    bool multiLine_ = false;
    int guard_ = 0;
};

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* owner);

    int Min() const;
    void SetMin(int value);
    int Max() const;
    void SetMax(int value);
    // Kept within Min .. Max.
    int Position() const;
    void SetPosition(int value);
    // Qt's bar is always smooth; the flag is kept.
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool smooth) { smooth_ = smooth; }

private:
    bool smooth_ = false;
};
