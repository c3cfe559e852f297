/*
 * Implements tab sheets, the page control that shows them and a progress bar on top of Qt widgets.
 * A sheet and its page control point at each other, and AddPage and RemovePage change both sides
 * together with the Qt tab. Qt reports page changes made by code just like the user's, so the page
 * control counts its own changes in guard_ and runs OnChange only while that count is zero.
 */
#include "ComCtrls.h"

#include "FormsQt.h"

#include <QProgressBar>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

// Counts code that changes the pages, so that only the user's choice runs OnChange.
class TPageGuard {
public:
    // A count rather than a flag, so nested guards work: the inner one ending does not let
    // OnChange through while the outer one still holds.
    explicit TPageGuard(int& count) : count_(count) { ++count_; }
    ~TPageGuard() { --count_; }
    TPageGuard(const TPageGuard&) = delete;
    TPageGuard& operator=(const TPageGuard&) = delete;

private:
    int& count_;
};

} // namespace

// ---- TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    SetWidget(new QWidget);
    // A page is sized by its page control.
    SetClickByRelease(false);
}

TTabSheet::~TTabSheet() {
    // Takes the sheet out of the page list, which would otherwise keep a pointer to a destroyed
    // object.
    if (pageControl_ != nullptr)
        pageControl_->RemovePage(this);
}

void TTabSheet::SetParent(TWinControl* parent) {
    auto* pageControl = dynamic_cast<TPageControl*>(parent);
    if (parent != nullptr && pageControl == nullptr)
        return; // a sheet lives only on a page control
    // A null parent arrives here as a null page control and takes the sheet off its present one.
    SetPageControl(pageControl);
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
    if (pageControl == pageControl_)
        return;
    // The old page control is left completely before the new one is joined, so a sheet is never
    // listed in two. The old pointer is kept in a local because RemovePage clears the member that
    // the second call still needs.
    if (TPageControl* old = pageControl_; old != nullptr) {
        old->RemovePage(this); // clears pageControl_
        old->RemoveControl(this);
    }
    if (pageControl != nullptr) {
        pageControl->AddPage(this);
        pageControl->InsertControl(this);
    }
}

int TTabSheet::PageIndex() const {
    if (pageControl_ == nullptr)
        return -1;
    for (int i = 0; i < pageControl_->PageCount(); ++i)
        if (pageControl_->Pages(i) == this)
            return i;
    return -1;
}

void TTabSheet::SetTabVisible(bool visible) {
    // Remembered even without a page control; AddPage applies it, and the caption, when the sheet
    // joins one.
    tabVisible_ = visible;
    if (pageControl_ != nullptr)
        pageControl_->UpdateTab(this);
}

void TTabSheet::SetTextValue(const AnsiString& text) {
    caption_ = text;
    if (pageControl_ != nullptr)
        pageControl_->UpdateTab(this);
}

void TTabSheet::AttachWidget() {
    // The page control's tab widget holds the page; AddPage put it there.
}

void TTabSheet::DetachWidget() {}

void TTabSheet::PlaceWidget() {}

// ---- TPageControl

namespace {

// Tabs as wide as their caption with a small margin, as in the class library; the style's
// own margin leaves room for only a few of them.
class TCompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // Only the horizontal space around a tab's caption is replaced; every other measure comes
        // from the underlying style.
        if (metric == PM_TabBarTabHSpace)
            return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

class TQtTabBar : public QTabBar {
public:
    TQtTabBar() {
        auto* style = new TCompactTabStyle;
        // setStyle does not take ownership, so the tab bar is made the parent and deletes the
        // style with itself.
        style->setParent(this);
        setStyle(style);
        setElideMode(Qt::ElideNone);
    }
};

class TQtTabWidget : public QTabWidget {
public:
    explicit TQtTabWidget(TPageControl* owner) : owner_(owner) {
        // Qt wants its tab bar replaced before the first tab is added, hence in the constructor.
        setTabBar(new TQtTabBar);
        connect(this, &QTabWidget::currentChanged, this,
                [this](int) { Guarded([this] { owner_->UserChangedPage(); }); });
    }

private:
    TPageControl* owner_;
};

} // namespace

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    SetWidget(new TQtTabWidget(this));
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    // The pages go after this body; Qt reports the removals as page changes.
    ++guard_;
    OnChange = nullptr;
    QObject::disconnect(Tabs(), &QTabWidget::currentChanged, nullptr, nullptr);
    // With the back pointer cleared, a sheet destroyed later skips RemovePage and does not reach
    // into this page control.
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
    pages_.clear();
}

QTabWidget* TPageControl::Tabs() const {
    return static_cast<QTabWidget*>(Widget());
}

QWidget* TPageControl::ClientWidget() const {
    return Widget();
}

TTabSheet* TPageControl::Pages(int index) const {
    // An index out of range gives null, so ActivePage can pass on the -1 that means no current
    // page.
    if (index < 0 || index >= PageCount())
        return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

TTabSheet* TPageControl::ActivePage() const {
    return Pages(ActivePageIndex());
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page == nullptr || page->pageControl_ != this)
        return;
    SetActivePageIndex(page->PageIndex());
}

int TPageControl::ActivePageIndex() const {
    QWidget* current = Tabs()->currentWidget();
    // Looks for the widget instead of taking Qt's tab index, so the answer is a position in
    // pages_.
    for (int i = 0; i < PageCount(); ++i)
        if (pages_[static_cast<std::size_t>(i)]->Widget() == current)
            return i;
    return -1;
}

void TPageControl::SetActivePageIndex(int index) {
    TTabSheet* page = Pages(index);
    if (page == nullptr)
        return;
    TPageGuard guard(guard_);
    // No OnChange, but the focus may leave the page that goes out of view.
    FromCode([&] { Tabs()->setCurrentWidget(page->Widget()); });
}

void TPageControl::AddPage(TTabSheet* page) {
    // The first tab added becomes the current one and Qt signals that; the guard keeps it from
    // OnChange.
    TPageGuard guard(guard_);
    page->pageControl_ = this;
    pages_.push_back(page);
    QWidget* widget = page->Widget();
    const int index = Tabs()->addTab(widget, ToQt(page->caption_));
    Tabs()->setTabVisible(index, page->tabVisible_);
    // Shown only when it is the current page: the tab widget keeps the others hidden.
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    // A page that is not listed is left alone, so removing it twice does no harm.
    if (it == pages_.end())
        return;
    // Removing the current tab makes Qt select another, which is not the user's choice.
    TPageGuard guard(guard_);
    pages_.erase(it);
    page->pageControl_ = nullptr;
    const int index = Tabs()->indexOf(page->Widget());
    if (index >= 0)
        Tabs()->removeTab(index);
    // removeTab leaves the widget a child of the tab widget's inner stack. Without this it would
    // be deleted along with the tab widget while the sheet still uses it.
    if (QWidget* widget = page->Widget())
        widget->setParent(nullptr);
}

void TPageControl::UpdateTab(TTabSheet* page) {
    const int index = Tabs()->indexOf(page->Widget());
    if (index < 0)
        return;
    // Hiding the current tab can move Qt on to another page, so this too is guarded.
    TPageGuard guard(guard_);
    Tabs()->setTabText(index, ToQt(page->caption_));
    Tabs()->setTabVisible(index, page->tabVisible_);
}

void TPageControl::UserChangedPage() {
    if (guard_ > 0)
        return;
    Fire(OnChange, static_cast<TObject*>(this));
}

// ---- TProgressBar

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    auto* bar = new QProgressBar;
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    SetWidget(bar);
    SetBounds(0, 0, 150, 16);
    SetTabStop(false);
}

int TProgressBar::Min() const {
    return static_cast<QProgressBar*>(Widget())->minimum();
}
void TProgressBar::SetMin(int value) {
    static_cast<QProgressBar*>(Widget())->setMinimum(value);
}
int TProgressBar::Max() const {
    return static_cast<QProgressBar*>(Widget())->maximum();
}
void TProgressBar::SetMax(int value) {
    // Qt keeps the range in order: a maximum below the minimum pulls the minimum down, and SetMin
    // likewise pushes the maximum up.
    static_cast<QProgressBar*>(Widget())->setMaximum(value);
}
int TProgressBar::Position() const {
    auto* bar = static_cast<QProgressBar*>(Widget());
    // After a reset Qt's value is one below the minimum. With position 5, SetMin(20) resets the
    // bar to 19, and this reports 20.
    return std::max(bar->value(), bar->minimum());
}
void TProgressBar::SetPosition(int value) {
    auto* bar = static_cast<QProgressBar*>(Widget());
    // Qt ignores a value outside the range, so it is clamped first: 150 in 0 to 100 fills the bar
    // instead of leaving it where it was.
    bar->setValue(std::clamp(value, bar->minimum(), std::max(bar->minimum(), bar->maximum())));
}
