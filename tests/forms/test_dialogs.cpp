// The file prompts, driven through the dialog's own controls as a user drives them: the
// name typed and the Open or Save button pressed, Cancel and Escape, the overwrite question,
// the filters, and the end of the application while a prompt is open.
#include "Dialogs.h"
#include "Forms.h"
#include "FormsTesting.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const MacroFilter = "Makra programu Orbiton|*.macro|Wszystkie pliki|*.*";

// Runs action on the first shown modal window of kind T, from inside its loop; gives up
// after 20 s. A file dialog is already modal when its overwrite question comes up, so the
// general helper would find the dialog again.
template <class T> void WhenShown(std::function<void(T*)> action) {
    auto* timer = new QTimer;
    auto* waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, action] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (window != nullptr && window->isVisible()) {
            timer->stop();
            action(window);
        } else if (++*waited < 2000) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete waited;
    });
    timer->start();
}

QLineEdit* NameEdit(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>("fileNameEdit");
}

QPushButton* DialogButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    return box != nullptr ? box->button(which) : nullptr;
}

// The Open or the Save button, whichever the dialog has.
QPushButton* AcceptButton(QFileDialog* dialog) {
    return DialogButton(dialog, dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                : QDialogButtonBox::Open);
}

void TypeName(QFileDialog* dialog, const QString& name) {
    QLineEdit* edit = NameEdit(dialog);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
    // The name completion may have opened its list meanwhile; a user's click on a button
    // closes it first.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

void Press(QPushButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// A folder with two macro files and a text file, as the macro page prompts over it.
class FilePrompt : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.macro", "b.macro", "notes.txt"})
            std::ofstream(dir.File(name)) << "1 FF\r\n";
    }
    void TearDown() override { Application->Initialize(); }

    // The prompt of the macro page, driven by drive from inside the dialog.
    bool Prompt(AnsiString& fileName, bool save, std::function<void(QFileDialog*)> drive) {
        WhenShown<QFileDialog>([drive = std::move(drive)](QFileDialog* dialog) {
            // A user types into the dialog once it has come up and has the keyboard.
            EXPECT_TRUE(ProcessUntil([dialog] { return QApplication::activeWindow() == dialog; }, 5000));
            drive(dialog);
        });
        // A prompt that something keeps open fails the test instead of hanging it.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            ADD_FAILURE() << "the prompt did not end";
            Application->Terminate();
        });
        watchdog.start(20000);
        return PromptForFileName(fileName, MacroFilter, ".macro", "", ExtractFilePath(dir.File("a.macro")),
                                 save);
    }

    TTempDir dir;
};

} // namespace

TEST(QtFileFilter, TurnsTheClassLibraryFilterIntoQtsForm) {
    struct Case {
        const char* filter;
        const char* qt;
    };
    const Case cases[] = {
        {"", ""},
        {"A|*.a", "A (*.a)"},
        {"A|*.a;*.b|B|*.*", "A (*.a *.b);;B (*)"},
        {MacroFilter, "Makra programu Orbiton (*.macro);;Wszystkie pliki (*)"},
        // "*.*" is every file as one of the patterns too; other patterns with a dot stay.
        {"A|*.a;*.*|B|*.*.bak;a*.*;*.**;.*", "A (*.a *);;B (*.*.bak a*.* *.** .*)"},
        {"*.*", "*.* (*)"},
        // A lone text is its own pattern, so "*.txt" alone still filters.
        {"*.txt", "*.txt (*.txt)"},
        {"A|*.a|B", "A (*.a);;B (B)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtFileFilter(c.filter), c.qt) << c.filter;
}

TEST_F(FilePrompt, OpenStartsFromTheArgumentsAndReturnsTheTypedFile) {
    AnsiString fileName = dir.File("a.macro");
    const bool chosen = Prompt(fileName, false, [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(dir.Path()));
        ASSERT_NE(NameEdit(dialog), nullptr);
        EXPECT_EQ(NameEdit(dialog)->text(), "a.macro");
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{"Makra programu Orbiton (*.macro)", "Wszystkie pliki (*)"}));
        EXPECT_EQ(dialog->selectedNameFilter(), "Makra programu Orbiton (*.macro)");
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->count(), 2);
        TypeName(dialog, "b.macro");
        Press(AcceptButton(dialog));
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(fileName, dir.File("b.macro"));

    // A name typed without the extension finds the macro file; another file opens as named
    // once the list shows all files.
    struct Case {
        const char* typed;
        bool allFiles;
        const char* file;
    };
    for (const Case& c : {Case{"a", false, "a.macro"}, Case{"notes.txt", true, "notes.txt"}}) {
        EXPECT_TRUE(Prompt(fileName, false, [&](QFileDialog* dialog) {
            if (c.allFiles) {
                auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
                ASSERT_NE(types, nullptr);
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Down);
                EXPECT_EQ(dialog->selectedNameFilter(), "Wszystkie pliki (*)");
                // The list shows the file before the user types its name.
                auto* files = dialog->findChild<QFileSystemModel*>();
                ASSERT_NE(files, nullptr);
                EXPECT_TRUE(ProcessUntil(
                    [&] { return files->index(QString::fromStdString(dir.File(c.file))).isValid(); }));
            }
            TypeName(dialog, c.typed);
            Press(AcceptButton(dialog));
        })) << c.typed;
        EXPECT_EQ(fileName, dir.File(c.file)) << c.typed;
    }
}

// "Wszystkie pliki" lists a name without a dot as well, and it can be chosen from the list.
TEST_F(FilePrompt, AllFilesListsANameWithoutADot) {
    std::ofstream(dir.File("trasa")) << "1 FF\r\n";
    AnsiString fileName = dir.File("a.macro");
    EXPECT_TRUE(Prompt(fileName, false, [&](QFileDialog* dialog) {
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* list = dialog->findChild<QListView*>("listView");
        auto* files = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(types, nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(files, nullptr);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        const QString path = QString::fromStdString(dir.File("trasa"));
        ASSERT_TRUE(ProcessUntil([&] { return files->index(path).isValid(); }, 5000)) << "not listed";
        const QRect item = list->visualRect(files->index(path));
        ASSERT_FALSE(item.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        Press(AcceptButton(dialog));
    }));
    EXPECT_EQ(fileName, dir.File("trasa"));
}

TEST_F(FilePrompt, CancelAndEscapeLeaveTheNameAsItWas) {
    struct Case {
        const char* what;
        bool save;
        std::function<void(QFileDialog*)> answer;
    };
    const Case cases[] = {
        {"Cancel on open", false, [](QFileDialog* d) { Press(DialogButton(d, QDialogButtonBox::Cancel)); }},
        {"Cancel on save", true, [](QFileDialog* d) { Press(DialogButton(d, QDialogButtonBox::Cancel)); }},
        {"Escape in the name", false,
         [](QFileDialog* d) {
             NameEdit(d)->setFocus();
             QTest::keyClick(NameEdit(d), Qt::Key_Escape);
         }},
        {"Escape after typing", true,
         [](QFileDialog* d) {
             TypeName(d, "c.macro");
             QTest::keyClick(NameEdit(d), Qt::Key_Escape);
         }},
    };
    for (const Case& c : cases) {
        AnsiString fileName = dir.File("a.macro");
        EXPECT_FALSE(Prompt(fileName, c.save, c.answer)) << c.what;
        EXPECT_EQ(fileName, dir.File("a.macro")) << c.what;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
    }
}

TEST_F(FilePrompt, SaveAddsTheDefaultExtensionToANameWithoutOne) {
    struct Case {
        const char* typed;
        const char* file;
    };
    const Case cases[] = {
        {"new", "new.macro"}, {"new.txt", "new.txt"}, {"two.parts.macro", "two.parts.macro"}};
    for (const Case& c : cases) {
        AnsiString fileName = dir.File("a.macro");
        const bool chosen = Prompt(fileName, true, [&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            TypeName(dialog, c.typed);
            Press(AcceptButton(dialog));
        });
        EXPECT_TRUE(chosen) << c.typed;
        EXPECT_EQ(fileName, dir.File(c.file)) << c.typed;
    }
}

TEST_F(FilePrompt, SaveOverAnExistingFileAsksFirst) {
    // No keeps the dialog open with nothing chosen; it then ends as its user ends it.
    AnsiString fileName = dir.File("new.macro");
    bool asked = false;
    bool openAfterNo = false;
    EXPECT_FALSE(Prompt(fileName, true, [&](QFileDialog* dialog) {
        TypeName(dialog, "b");
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            asked = box->parentWidget() == dialog && box->text().contains("b.macro");
            PressMessageBoxButton(box, QMessageBox::No);
        });
        Press(AcceptButton(dialog));
        openAfterNo = dialog->isVisible() && dialog->result() != QDialog::Accepted;
        Press(DialogButton(dialog, QDialogButtonBox::Cancel));
    }));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(fileName, dir.File("new.macro"));

    // Yes takes the file.
    asked = false;
    EXPECT_TRUE(Prompt(fileName, true, [&](QFileDialog* dialog) {
        TypeName(dialog, "b.macro");
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            PressMessageBoxButton(box, QMessageBox::Yes);
        });
        Press(AcceptButton(dialog));
    }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(fileName, dir.File("b.macro"));
}

TEST_F(FilePrompt, KeysInTheDialogDoNotReachTheFormBehindIt) {
    auto* form = new TForm(nullptr);
    std::vector<std::string> log;
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { log.push_back("key down " + IntToStr(key)); };
    form->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { log.push_back("key up " + IntToStr(key)); };
    form->OnKeyPress = [&](TObject*, char& key) { log.push_back(std::string("key press ") + key); };
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));

    AnsiString fileName = dir.File("a.macro");
    QWidget* parent = nullptr;
    EXPECT_TRUE(Prompt(fileName, true, [&](QFileDialog* dialog) {
        parent = dialog->parentWidget();
        TypeName(dialog, "typed");
        QTest::keyClick(NameEdit(dialog), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(NameEdit(dialog), Qt::Key_Return);
    }));
    EXPECT_EQ(parent, form->Widget()); // the dialog stands over the form
    EXPECT_EQ(fileName, dir.File("typed.macro"));
    EXPECT_EQ(log, std::vector<std::string>{});

    // The form's own keys are still the form's.
    QTest::keyClick(form->Widget(), Qt::Key_A);
    EXPECT_EQ(log, (std::vector<std::string>{"key down 65", "key press a", "key up 65"}));
    form->Free();
}

TEST_F(FilePrompt, TerminateEndsThePromptAsCancelled) {
    struct Case {
        const char* what;
        std::function<void(QFileDialog*)> drive;
    };
    const Case cases[] = {
        {"the dialog open", [](QFileDialog*) { Application->Terminate(); }},
        {"the overwrite question open",
         [](QFileDialog* dialog) {
             TypeName(dialog, "b.macro");
             WhenShown<QMessageBox>([](QMessageBox*) { Application->Terminate(); });
             Press(AcceptButton(dialog));
         }},
    };
    for (const Case& c : cases) {
        Application->Initialize();
        AnsiString fileName = dir.File("a.macro");
        EXPECT_FALSE(Prompt(fileName, true, c.drive)) << c.what;
        EXPECT_EQ(fileName, dir.File("a.macro")) << c.what;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
    }
}
