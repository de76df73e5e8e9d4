// Headless setup windows: values kept per window, and the scripted user's actions delivered to the
// window's handler.
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/ServicesForms.h"
#include "tests/HostFixture.h"

namespace {

// The handler is a plain function without a context argument, so what it notes goes into a static
// list that outlives a window and a test. A check of the events must therefore clear the list
// before it shows the window.
class FormsTest : public HostFixture {
protected:
    static std::vector<std::string>& Events() {
        static std::vector<std::string> events;
        return events;
    }
    // Notes each event with field 1's value; on event 2 posts command 4 to the window.
    static void Handler(KivHandle form, int32_t* event) {
        // The value is copied into the note at the time of the event, so a later change of the
        // field does not alter it.
        Events().push_back(std::to_string(*event) + ":" + kivGetObjectStr(form, 1, FORM_PROPERTY_VALUE));
        // Event 4 posts nothing itself, so the chain ends there. As the note is made first, 2
        // stands before 4 in the list.
        if (*event == 2) kivCommandObjectEx(form, 4, 0, 0);
    }
    // For lines that must parse. A failed expectation does not stop the test, so lines meant to be
    // refused go to ParseFormAction directly.
    static host::FormAction Parse(const std::string& line) {
        host::FormAction action;
        std::string error;
        EXPECT_TRUE(host::ParseFormAction(line, action, error)) << line << ": " << error;
        return action;
    }
};

TEST_F(FormsTest, AScriptSetsFieldsPressesButtonsAndConfirmsOrCancels) {
    struct Case {
        const char* label;
        std::vector<std::string> script;
        // What showing the window returns: 1 when confirmed, 0 when cancelled.
        int32_t result;
        std::vector<std::string> events;
        std::string field1;
    };
    // Showing a window delivers event 0 once, and each value the user sets delivers it again. The
    // last case must stay last: its "set" after "ok" is left over on purpose, and the checks after
    // the loop use it up.
    const Case cases[] = {
        {"no script confirms at once", {}, 1, {"0:start"}, "start"},
        {"set, then OK", {"set 1 = typed", "ok"}, 1, {"0:start", "0:typed"}, "typed"},
        {"a button's command arrives after it", {"event 2", "cancel"}, 0, {"0:start", "2:start", "4:start"}, "start"},
        {"an int by property", {"int 1.0 = -7", "ok", "set 1 = for the next window"}, 1, {"0:start", "0:-7"}, "-7"},
    };
    for (const Case& c : cases) {
        Events().clear();
        std::vector<host::FormAction> actions;
        for (const std::string& line : c.script) actions.push_back(Parse(line));
        host::ScriptFormActions(actions);
        const KivHandle form = kivFORMCreate(1, -1, -1, "title");
        kivSetObjectStr(form, 1, FORM_PROPERTY_VALUE, "start");
        EXPECT_EQ(kivFORMShowModalServ(form, &Handler), c.result) << c.label;
        EXPECT_EQ(Events(), c.events) << c.label;
        EXPECT_STREQ(kivGetObjectStr(form, 1, FORM_PROPERTY_VALUE), c.field1.c_str()) << c.label;
        EXPECT_EQ(kivDeleteObject(form), 1);
        EXPECT_EQ(kivDeleteObject(form), 0) << "deleted once";
    }
    // Must come before the next window is created, because it takes the newest record, which is
    // still that of the last case.
    EXPECT_EQ(host::FormText(host::Forms().back().handle, 1, 0), "-7") << "a deleted window's values stay readable";
    const KivHandle next = kivFORMCreate(1, -1, -1, "next");
    Events().clear();
    // Only the left-over "set" remains in the script. Once it runs out the window confirms by
    // itself, hence 1.
    EXPECT_EQ(kivFORMShowModalServ(next, &Handler), 1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"0:", "0:for the next window"})) << "what is left serves the next";

    // A cancelled window leaves the rest of the script to the next one, as a confirmed one does.
    host::ScriptFormActions({Parse("cancel"), Parse("set 1 = after a cancel")});
    // Uses up only "cancel", so the "set" is still waiting when the next window is shown.
    EXPECT_EQ(kivFORMShowModalServ(kivFORMCreate(1, -1, -1, "cancelled"), &Handler), 0);
    Events().clear();
    EXPECT_EQ(kivFORMShowModalServ(kivFORMCreate(1, -1, -1, "after"), &Handler), 1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"0:", "0:after a cancel"}));
}

// A number field keeps within the minimum and maximum the plug-in set for it, whichever comes
// first, and whether the value is typed by the user or set by the plug-in.
TEST_F(FormsTest, ANumberFieldHoldsItsValueWithinItsLimits) {
    struct Case {
        const char* label;
        // The order matters: a limit that arrives after the value must pull the stored value in,
        // as when 5000 becomes 1000 once the maximum is set.
        std::vector<std::pair<int32_t, const char*>> sets;  // property, text, in order
        const char* value;
    };
    const Case cases[] = {
        {"inside", {{FORM_PROPERTY_MINIMUM, "1"}, {FORM_PROPERTY_MAXIMUM, "1000"}, {FORM_PROPERTY_VALUE, "7"}}, "7"},
        {"above the maximum",
         {{FORM_PROPERTY_MINIMUM, "1"}, {FORM_PROPERTY_MAXIMUM, "1000"}, {FORM_PROPERTY_VALUE, "5000"}},
         "1000"},
        {"below the minimum",
         {{FORM_PROPERTY_MINIMUM, "1"}, {FORM_PROPERTY_MAXIMUM, "1000"}, {FORM_PROPERTY_VALUE, "-5"}},
         "1"},
        {"at each limit", {{FORM_PROPERTY_MINIMUM, "1"}, {FORM_PROPERTY_VALUE, "1"}}, "1"},
        {"limits set after the value", {{FORM_PROPERTY_VALUE, "5000"}, {FORM_PROPERTY_MAXIMUM, "1000"}}, "1000"},
        {"a minimum set after the value", {{FORM_PROPERTY_VALUE, "-5"}, {FORM_PROPERTY_MINIMUM, "1"}}, "1"},
        {"no limits", {{FORM_PROPERTY_VALUE, "-99999999999"}}, "-99999999999"},
    };
    for (const Case& c : cases) {
        const KivHandle form = kivFORMCreate(1, -1, -1, "limits");
        // Field 3 is never added to the window; values and limits are kept by its number alone.
        for (const auto& [property, text] : c.sets) kivSetObjectStr(form, 3, property, text);
        EXPECT_STREQ(kivGetObjectStr(form, 3, FORM_PROPERTY_VALUE), c.value) << c.label;
        EXPECT_EQ(kivDeleteObject(form), 1);
    }
    // The user types past the maximum.
    host::ScriptFormActions({Parse("int 3 = 5000"), Parse("ok")});
    const KivHandle form = kivFORMCreate(1, -1, -1, "typed");
    kivSetObjectInt(form, 3, FORM_PROPERTY_MINIMUM, 1);
    kivSetObjectInt(form, 3, FORM_PROPERTY_MAXIMUM, 1000);
    // The typed 5000 is applied only now, when both limits are already set, so it is held to 1000.
    EXPECT_EQ(kivFORMShowModalServ(form, &Handler), 1);
    EXPECT_EQ(kivGetObjectInt(form, 3, FORM_PROPERTY_VALUE), 1000);
    EXPECT_EQ(kivDeleteObject(form), 1);
    EXPECT_EQ(kivGetObjectInt(form, 3, FORM_PROPERTY_VALUE), 0) << "a deleted window answers nothing";
}

TEST_F(FormsTest, ValuesAndFieldsOfAWindow) {
    const KivHandle form = kivFORMCreate(1, -1, -1, "t");
    EXPECT_EQ(kivFORMAddTab(form, 1, "tab"), 1);
    EXPECT_EQ(kivFORMAddEdit(form, 1, 10, 3, "caption", 80), 1);
    EXPECT_EQ(kivSetObjectInt(form, 10, FORM_PROPERTY_CHECK, 1), 1);
    EXPECT_EQ(kivGetObjectInt(form, 10, FORM_PROPERTY_CHECK), 1);
    // CHECK and VALUE are kept apart, so setting the one leaves the other at 0.
    EXPECT_EQ(kivGetObjectInt(form, 10, FORM_PROPERTY_VALUE), 0) << "a value never set";
    EXPECT_STREQ(kivGetObjectStr(form, 2004, FORM_PROPERTY_VALUE), "") << "a window value that is no field";
    kivSetObjectStr(form, 2004, FORM_PROPERTY_VALUE, "sys.block");
    EXPECT_STREQ(kivGetObjectStr(form, 2004, FORM_PROPERTY_VALUE), "sys.block");
    kivSetObjectStr(form, 3, FORM_PROPERTY_VALUE, "99999999999");
    // The text itself may exceed 32 bits; reading it as an integer stops at the nearest end of the
    // range instead of wrapping round.
    EXPECT_EQ(kivGetObjectInt(form, 3, FORM_PROPERTY_VALUE), INT32_MAX);
    kivSetObjectStr(form, 3, FORM_PROPERTY_VALUE, "-99999999999");
    EXPECT_EQ(kivGetObjectInt(form, 3, FORM_PROPERTY_VALUE), INT32_MIN);
    EXPECT_EQ(kivFORMHelpButton(form, 5, "Blocks\\Z91.ui", "topic"), 1);
    EXPECT_EQ(kivSetObjectInt(12345, 1, 0, 1), 0) << "no such window";
    EXPECT_EQ(kivFORMShowModalServ(12345, &Handler), 0);
    const host::FormRecord& record = host::Forms().back();
    // Only the edit counts as a field. The tab, and the values set on 3 and 2004, add no record
    // here.
    ASSERT_EQ(record.fields.size(), 1u);
    EXPECT_EQ(record.fields[0].caption, "caption");
    EXPECT_FALSE(record.shown);
    host::RefuseFormCreation(true);
    // Handle 0 means that no window was made. The refusal lasts until the windows are cleared.
    EXPECT_EQ(kivFORMCreate(1, -1, -1, "refused"), 0);
    host::ClearForms();
    EXPECT_NE(kivFORMCreate(1, -1, -1, "made"), 0) << "clearing the windows ends the refusal";
}

TEST_F(FormsTest, ActionLinesAreParsedStrictly) {
    // Only the first " = " separates, so the text keeps the second one. The number after the dot
    // is the property, here 0.
    const host::FormAction set = Parse("set 10002.0 = a = b");
    EXPECT_EQ(set.kind, host::FormAction::SetText);
    EXPECT_EQ(set.id, 10002);
    EXPECT_EQ(set.text, "a = b");
    EXPECT_EQ(Parse("int 10010 = 7").value, 7);
    EXPECT_EQ(Parse("int 10010.2 = 1").property, 2);
    EXPECT_EQ(Parse("event 5").value, 5);
    // Among these, "set 1 =x" lacks the space after the sign, 99999999999 does not fit 32 bits, an
    // event takes no property, and a property may not be negative.
    for (const char* bad : {"", "press 1", "ok now", "set 1 =x", "set x = 1", "int 1 = 1.5", "int 1 = 99999999999",
                            "event", "event 2.1", "set 1.-1 = a"}) {
        host::FormAction action;
        std::string error;
        EXPECT_FALSE(host::ParseFormAction(bad, action, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
