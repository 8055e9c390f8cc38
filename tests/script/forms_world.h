// The forms' script tests: the forms' fixture with the program's Form, Page
// and Control objects installed, a VBScript host that sees ThisEvent and
// the tests' log, and message boxes answered by default and written to the
// journal. Tests read their forms into `forms_` and connect the host.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/win/msgbox.h"
#include "script/forms/form_script_objects.h"
#include "script/script_host.h"
#include "script/script_services.h"
#include "script_objects.h"
#include "tests/shell/forms_fixture.h"

namespace scripttest {

class FormScriptWorld : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        ResetThisEventForTests();
        TheJournal().lines.clear();
        SetScriptServices(&services_);
        SetFormScriptObjects(&CFormScriptObjects::Instance());
        win::SetMessageBoxResponder([](const win::MessageBoxRecord& r) {
            TheJournal().Add(u"box " + r.text);
            return win::MessageBoxDefaultAnswer(r.type);
        });
        log_ = ComPtr<TLog>(new TLog);
        ASSERT_TRUE(host_.StartEngine(u"VBScript"));
        host_.AddNamedItem(u"ThisEvent", &ThisEvent(), 14);
        host_.AddNamedItem(u"Log", log_.Get(), 2);
    }
    void TearDown() override {
        win::SetMessageBoxResponder(nullptr);
        forms_.reset();
        host_.StopEngine();
        log_.Reset();
        ResetThisEventForTests();
        FormsTest::TearDown();
    }

    CScriptServices services_;
    CScriptHost host_;
    ComPtr<TLog> log_;
    std::unique_ptr<CForms> forms_;
};

}  // namespace scripttest
