/*
 * Turns a filter text into Qt's form and runs a modal Qt file dialog with it. The prompt prepares
 * the application object, picks a parent window, fills the dialog from its arguments and waits in
 * a nested loop. The caller's file name is both the starting point and the result, and it changes
 * only when the user confirms.
 */
#include "Dialogs.h"

#include "Forms.h"
#include "FormsQt.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <vector>

AnsiString QtFileFilter(const AnsiString& filter) {
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (std::size_t bar = filter.find('|'); bar != AnsiString::npos; bar = filter.find('|', start)) {
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    if (!filter.empty())
        parts.push_back(filter.substr(start));
    AnsiString result;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        // A last description without a pattern serves as its own: "*.txt" alone gives "*.txt
        // (*.txt)".
        const AnsiString patterns = i + 1 < parts.size() ? parts[i + 1] : parts[i];
        // The class library separates patterns with ";", Qt with blanks. "*.*" matches every
        // file on Windows but only names with a dot in Qt, so it becomes "*".
        AnsiString pattern;
        std::size_t from = 0;
        for (;;) {
            const std::size_t semicolon = patterns.find(';', from);
            // With no semicolon left the count is huge, and substr stops at the end of the text.
            const AnsiString one = patterns.substr(from, semicolon - from);
            if (from > 0)
                pattern += ' ';
            pattern += one == "*.*" ? AnsiString("*") : one;
            if (semicolon == AnsiString::npos)
                break;
            from = semicolon + 1;
        }
        if (!result.empty())
            result += ";;";
        result += parts[i] + " (" + pattern + ")";
    }
    return result;
}

bool PromptForFileName(AnsiString& fileName, const AnsiString& filter, const AnsiString& defaultExt,
                       const AnsiString& title, const AnsiString& initialDir, bool saveDialog) {
    // Qt needs its application object before a widget can be made.
    if (Application != nullptr && !Application->Initialized())
        Application->Initialize();
    if (Application != nullptr && Application->Terminated())
        return false;
    QWidget* parent = QApplication::activeWindow();
    if (parent == nullptr && Application != nullptr && Application->MainForm() != nullptr &&
        Application->MainForm()->Widget()->isVisible())
        parent = Application->MainForm()->Widget();
    // Qt's own dialog, the same on every desktop, so its controls can be driven and its
    // keys stay its own.
    QFileDialog dialog(parent, ToQt(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(saveDialog ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saveDialog ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!filter.empty())
        dialog.setNameFilters(ToQt(QtFileFilter(filter)).split(";;"));
    AnsiString suffix = defaultExt;
    if (!suffix.empty() && suffix[0] == '.')
        suffix.erase(0, 1);
    dialog.setDefaultSuffix(ToQt(suffix));
    const QFileInfo start(ToQt(fileName));
    // initialDir wins over the folder of fileName; a folder that does not exist is ignored.
    QString directory = ToQt(initialDir);
    if (directory.isEmpty() && !fileName.empty())
        directory = start.absolutePath();
    if (!directory.isEmpty() && QDir(directory).exists())
        dialog.setDirectory(directory);
    // Only the bare name is selected, as a full path would move the dialog out of the folder just
    // set.
    if (!fileName.empty())
        dialog.selectFile(start.fileName());
    int answer = QDialog::Rejected;
    {
        TNestedLoop nested;
        answer = dialog.exec();
    }
    // Terminate rejects open dialogs, so it ends here as a cancel.
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = FromQt(dialog.selectedFiles().first());
    return true;
}
