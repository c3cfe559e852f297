#include "Forms.h"
#include "FormsTesting.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

TEST(Components, SmokeCheckBox) {
    TForm form(nullptr);
    auto* box = new TCheckBox(&form);
    box->SetParent(&form);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1);
}
