// The About page's links and the link to the local web panel.
#include "OrbitonUnit.h"

void TFormOrbiton::LabelProducentWebsiteClick(TObject* /*Sender*/) {}

void TFormOrbiton::LabelCheckVersionClick(TObject* /*Sender*/) {}

void TFormOrbiton::LabelAboutWebsiteClick(TObject* /*Sender*/) {}

void TFormOrbiton::LabelPanelWWWClick(TObject* /*Sender*/) {}
