// The About page's links and the link to the local web panel.
#include "AboutTexts.h"
#include "Common.h"
#include "OrbitonUnit.h"

void TFormOrbiton::LabelProducentWebsiteClick(TObject* /*Sender*/) {
    ShellOpen(AboutTexts::HomePageAddress);
}

void TFormOrbiton::LabelCheckVersionClick(TObject* /*Sender*/) {
    ShellOpen(AnsiString(AboutTexts::VersionCheckAddress) + Format("lang=pl&version=%.1f", ProgramVersion));
}

void TFormOrbiton::LabelAboutWebsiteClick(TObject* /*Sender*/) {
    ShellOpen(AboutTexts::DescriptionAddress);
}

// The page of the running server: "localhost" stands for every interface, no port for 80.
void TFormOrbiton::LabelPanelWWWClick(TObject* /*Sender*/) {
    TIPAddress address(0);
    if (ServerSocket == nullptr || !ServerSocket->GetLocalAddress(address))
        return;
    AnsiString target = "http://";
    target += address.Address == 0 ? AnsiString("localhost") : AddressToString(address);
    if (address.Port != 80)
        target += Format(":%u", static_cast<unsigned>(address.Port));
    ShellOpen(target);
}
