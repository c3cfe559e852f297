// Pictures of every page of the main window and of the dialog, written to the build folder
// so that they can be looked at.
#include "EditCustomCommandUnit.h"
#include "OrbitonUnit.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Grabs the widget as it is drawn now, so a caller must let pending layout and paint events run
// first. mkpath also succeeds when the folder is already there, and the result is false when the
// picture could not be written.
bool Save(QWidget* widget, const char* name) {
    QDir().mkpath(SCREENSHOT_DIR);
    return widget->grab().save(QString(SCREENSHOT_DIR) + "/" + name + ".png");
}

TEST(Screenshots, EveryPageAndTheDialog) {
    EnsureApplication();
    auto* form = new TFormOrbiton(Application);
    form->AfterConstruction();
    // Stopped before the window shows, so that a tick during Pump cannot load a settings file over
    // the captions set below.
    form->TimerLoadSettings->SetEnabled(false);
    form->Show();
    // The captions as the defaults give them.
    const char* defaults[] = {"Menu",     "PTZ 1",    "PTZ 2",    "PTZ 3",    "Speed",    "Vector 1",
                              "Vector 2", "Vector 3", "Start",    "Vector 4", "Vector 5", "Vector 6",
                              "End",      "Pattern1", "Pattern2", "Pattern3", "Pattern4"};
    for (int i = 0; i < 17; ++i)
        dynamic_cast<TButton*>(form->FindComponent("ButtonCustomCommand" + IntToStr(i)))
            ->SetCaption(defaults[i]);
    form->Memo->Lines()->Add("");
    form->Memo->Lines()->Add("Port niepołączony.");

    const char* top[] = {"top-0-driver", "top-1-analyzer", "top-2-about"};
    for (int page = 0; page < 3; ++page) {
        form->PageControlTop->SetActivePageIndex(page);
        // Selecting a page from code does not run its change handler, so the handler is called by
        // hand; it fits the window to the page.
        form->PageControlTopChange(form->PageControlTop);
        Pump(50);
        EXPECT_TRUE(Save(form->Widget(), top[page]));
    }
    form->PageControlTop->SetActivePageIndex(0);
    form->PageControlTopChange(form->PageControlTop);
    const char* bottom[] = {"bottom-0-messages", "bottom-1-settings", "bottom-2-macros", "bottom-3-server"};
    for (int page = 0; page < 4; ++page) {
        form->PageControlBottom->SetActivePageIndex(page);
        Pump(50);
        EXPECT_TRUE(Save(form->Widget(), bottom[page]));
    }
    form->PageControlPortSettings->SetActivePageIndex(1);
    // The loop above ended on page 3, so page 1 has to be selected again before its TCP half can
    // be pictured.
    form->PageControlBottom->SetActivePageIndex(1);
    Pump(50);
    EXPECT_TRUE(Save(form->Widget(), "bottom-1-settings-tcp"));

    auto* dialog = new TFormEditCustomCommand(Application);
    dialog->AfterConstruction();
    TCustomCommand command;
    command.Caption = "Menu";
    command.Type = ctUserCommand;
    command.Size = 3;
    command.Bytes[0] = 0xFF;
    command.Bytes[1] = 0x01;
    command.Bytes[2] = 0x60;
    // Registered before Execute, which holds the test until the dialog closes; the click on
    // ButtonCancel at the end of the callback is what lets it return.
    WhenModalShown([&](QWidget*) {
        Pump(50);
        EXPECT_TRUE(Save(dialog->Widget(), "dialog-raw"));
        dialog->ComboBoxStandardCommand->SetItemIndex(1);
        dialog->UpdateCommandPanels();
        Pump(50);
        EXPECT_TRUE(Save(dialog->Widget(), "dialog-preset"));
        Click(dialog->ButtonCancel);
    });
    dialog->Execute(command);
    dialog->Free();
    form->Free();
}

} // namespace
