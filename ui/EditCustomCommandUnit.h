// The modal dialog that edits one user command.
#pragma once

#include "Commands.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TFormEditCustomCommand : public TForm {
public:
    explicit TFormEditCustomCommand(TComponent* Owner);
    ~TFormEditCustomCommand() override = default;

    // Shows command modally; true after OK, with the edited values written into command,
    // false otherwise with command untouched.
    bool Execute(TCustomCommand& command);

    // The components, as the form resource names them (EditCustomCommandLayout.cpp).
    TLabel* LabelCustomCommandName;
    TEdit* EditCustomCommandName;
    TLabel* LabelUserCommand;
    TComboBox* ComboBoxStandardCommand;
    TPanel* PanelUserCommand;
    TLabel* LabelCommandLabel;
    TEdit* Edit1;
    TEdit* Edit2;
    TEdit* Edit3;
    TEdit* Edit4;
    TEdit* Edit5;
    TEdit* Edit6;
    TEdit* Edit7;
    TEdit* Edit8;
    TEdit* Edit9;
    TEdit* Edit10;
    TEdit* Edit11;
    TEdit* Edit12;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label8;
    TLabel* Label9;
    TLabel* Label10;
    TLabel* Label11;
    TLabel* Label12;
    TLabel* LabelCommandSizeLabel;
    TLabel* LabelCommandSizeValue;
    TScrollBar* ScrollBarCommandSize;
    TPanel* PanelStandardCommand;
    TLabel* LabelNumber;
    TComboBox* ComboBoxPresetNumber;
    TButton* ButtonOk;
    TButton* ButtonCancel;

    void ScrollBarCommandSizeChange(TObject* Sender);
    void ComboBoxStandardCommandChange(TObject* Sender);
    void EditKeyPress(TObject* Sender, char& Key);

    // Shows the panel that fits the chosen kind.
    void UpdateCommandPanels();
    // Switches one byte field and its number label; a disabled field may be cleared to "00".
    void SetByteEditEnabled(int index, bool enabled, bool clear);

private:
    void CreateComponents();

    TEdit* ByteEdits[CustomCommandMaxBytes] = {};
    TLabel* ByteLabels[CustomCommandMaxBytes] = {};
};

extern TFormEditCustomCommand* FormEditCustomCommand;
