#include "FormsTesting.h"

#include "Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Every window test needs the Qt application of the class library. Run by hand, often
// without a display, the tests go offscreen unless the caller chose a platform.
class TFormsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform == nullptr || *platform == '\0')
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Application->Initialize();
    }
};

// Runs at static initialisation, ahead of the test run; googletest owns the object and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TFormsEnvironment);

// The watchers of WhenModalShown. One left by a test that saw no modal window would answer
// the next test's with what the earlier test gave it, so each goes with its test.
QObject* Watchers() {
    static QObject* const owner = new QObject;
    return owner;
}

class TWatchersPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        const QObjectList left = Watchers()->children();
        qDeleteAll(left);
    }
};

const bool watching = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TWatchersPerTest);
    return true;
}();

} // namespace

void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs) {
    auto* timer = new QTimer(Watchers());
    QElapsedTimer clock;
    clock.start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
            timer->stop();
            action(modal);
        } else if (clock.elapsed() <= timeoutMs) {
            return;
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

void PressMessageBoxButton(QWidget* modal, int standardButton) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr) << "the modal window is no message box";
    QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(standardButton));
    ASSERT_NE(button, nullptr) << "the message box has no such button";
    button->click();
}

bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Checked after done(), so a condition met in the last round still counts.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
