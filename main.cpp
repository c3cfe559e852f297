// The program's entry: the application object, the two windows and the message loop.
#include "AboutTexts.h"
#include "EditCustomCommandUnit.h"
#include "Forms.h"
#include "OrbitonUnit.h"
#include "Resources.h"

int main() {
    try {
        Application->Initialize();
        Application->SetTitle("Orbiton");
        // Hidden until the first tick has applied the settings.
        Application->SetShowMainForm(false);
        const AnsiString icon = FindResourceData(AboutTexts::IconResource);
        Application->Icon()->LoadFromData(icon.data(), icon.size());
        Application->CreateForm(FormOrbiton);
        Application->CreateForm(FormEditCustomCommand);
        Application->Run();
    } catch (Exception& e) {
        Application->ShowException(&e);
    } catch (...) {
        Exception e("");
        Application->ShowException(&e);
    }
    return 0;
}
