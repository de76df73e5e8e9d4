// Block appearance: the composed rectangle text, the setup tab's fields, and the tab read back into
// the host's per-block rectangle and font.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "abi/HostMeanings.h"
#include "abi/HostServices.h"
#include "host/CallLog.h"
#include "host/Host.h"
#include "host/LanguageModule.h"
#include "host/ServicesForms.h"
#include "support/presentation/Z91Appearance.h"
#include "tests/HostFixture.h"

namespace {

// Checks the text drawn on a block and the setup tab that edits it, by calling the support
// functions on a bare block and then looking at the host's own record of it. In the tests of the
// tab, data runs in a circle: Z91_AddAppearanceTab fills a form from the block, host calls may
// edit the fields, and Z91_ReadAppearanceTab writes them back into the rectangle and font. A
// composition type steers both directions: 0 is switched off, and the others say what joins the
// user's text. The form list and the call log belong to the host, so a test takes the last form
// and clears the log before it counts.
class AppearanceTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Created after the base set-up and anew for each test, so changes to the rectangle never
        // carry over from one test to the next.
        block_ = &host::Host::Instance().CreateBareBlock(host::DescriptionFromSignature("{D}"), "look");
    }
    std::string RectText() const { return block_->rectText; }
    // Every field of the block's rectangle but the text.
    std::vector<int32_t> RectFields() const {
        // A snapshot by value, so a later call cannot alter it. The text is kept beside this
        // record, in rectText, and has to be compared separately.
        const BlockTextRectParams& r = block_->textRect;
        return {r.textFlag,  r.horzAlign,  r.vertAlign, r.frameOn,   r.frameWidth,
                r.frameFlag, r.frameColor, r.fillOn,    r.fillColor, r.hostReserved};
    }
    KivHandle Handle() const { return block_->handle; }
    static KivHandle NewForm() { return kivFORMCreate(1, -1, -1, "setup"); }

    // Borrowed from the host: the fixture never deletes it.
    host::HostBlock* block_ = nullptr;
};

TEST_F(AppearanceTest, CompositionByTypeNameTextAndProgram) {
    struct Case {
        int32_t type;
        const char* text;
        const char* name;
        const char* program;
        const char* expected;
    };
    // Types 1 and 2 put the function name before or after the text, 4 and 5 do the same with the
    // program, and other types give the text alone. The line break between the parts appears only
    // when the text has something other than white space: two blanks with name f under type 1 give
    // "f" and the blanks on one line. A null part counts as empty and leaves no stray break.
    const Case cases[] = {
        {1, "t", "f", "p", "f\nt"},
        {2, "t", "f", "p", "t\nf"},
        {3, "t", "f", "p", "t"},
        {4, "t", "f", "p1\r\np2", "p1\r\np2\nt"},
        {5, "t", "f", "p1\r\np2", "t\np1\r\np2"},
        {7, "t", "f", "p", "t"},
        {-1, "t", "f", "p", "t"},
        {1, "", "f", "p", "f"},
        {1, "  ", "f", "p", "f  "},
        {2, " \t\r\n", "f", "p", " \t\r\nf"},
        {1, nullptr, "f", "p", "f"},
        {2, "t", nullptr, "p", "t"},
        {4, "t", "f", nullptr, "t"},
    };
    for (const Case& c : cases) {
        Z91_String out;
        Z91_ComposeBlockText(&out, c.type, c.text, c.name, c.program);
        EXPECT_STREQ(out.Text(), c.expected) << c.type << " '" << (c.text ? c.text : "null") << "'";
    }
}

TEST_F(AppearanceTest, ApplyWritesTheComposedTextAndKeepsTheRestOfTheRectangle) {
    // Values set beforehand, so that a call which rewrote the whole rectangle instead of its text
    // would show.
    block_->textRect.frameWidth = 3;
    block_->textRect.fillColor = 0x123456;
    struct Case {
        int32_t type;
        const char* name;
        const char* expected;
    };
    // Type 0 writes nothing at all, which is why the old text remains. An empty or null function
    // name leaves the bare text, and that holds for the program types too: type 5 with program p
    // and no name gives "t", not "t" and "p" on two lines.
    const Case cases[] = {{1, "f", "f\nt"}, {4, "f", "p\nt"},  {7, "f", "t"}, {0, "f", "unchanged"},
                          {1, "", "t"},     {2, nullptr, "t"}, {5, "", "t"}};
    for (const Case& c : cases) {
        block_->rectText = "unchanged";
        Z91_ApplyBlockText(Handle(), c.type, "t", c.name, false, "p");
        EXPECT_EQ(RectText(), c.expected) << c.type;
        EXPECT_EQ(block_->textRect.frameWidth, 3);
        EXPECT_EQ(block_->textRect.fillColor, 0x123456);
    }
    // The loop above has logged calls of its own; without clearing, the count of 0 below could not
    // hold.
    host::CallLog::Instance().Clear();
    Z91_ApplyBlockText(0, 1, "t", "f", false, "p");
    Z91_ApplyBlockText(9999, 1, "t", "f", false, "p");
    EXPECT_EQ(host::CallLog::Instance().Count("kivSetBlockTextRectParams"), 0u) << "no block, or no rectangle";
    Z91_ApplyBlockText(Handle(), 3, "new", "f", true, "p");
    // The "t" is what the last case of the loop left behind, so "new" would show here if it had
    // been written.
    EXPECT_EQ(RectText(), "t") << "checking first: no tool answers, so nothing is written";
}

TEST_F(AppearanceTest, TheTabsFieldsInOrder) {
    const KivHandle form = NewForm();
    Z91_AddAppearanceTab(Handle(), form, 4, "shown", 3, true);
    // Taken while this form is the newest; once another has been made, back() would give that one.
    const host::FormRecord& record = host::Forms().back();
    ASSERT_EQ(record.tabs.size(), 1u);
    EXPECT_EQ(record.tabs[0].first, 3);
    EXPECT_EQ(record.tabs[0].second, "\xc2\xed\xe5\xf8\xed\xe8\xe9 \xe2\xe8\xe4 \xe1\xeb\xee\xea\xe0");
    std::vector<std::vector<int32_t>> fields;
    for (const host::FieldRecord& f : record.fields) fields.push_back({f.tab, f.id, f.kind, f.width});
    // Each row is tab, id, kind and width in the order of creation, which is not the order of the
    // ids.
    EXPECT_EQ(fields, (std::vector<std::vector<int32_t>>{{3, 10000, 258, 300},
                                                         {3, 10002, 10, 80},
                                                         {3, 10006, 514, 300},
                                                         {3, 10004, 2, 150},
                                                         {3, 10005, 2, 150},
                                                         {3, 10003, 273, 0},
                                                         {3, 10008, 517, 80},
                                                         {3, 10009, 517, 80},
                                                         {3, 10010, 8, 50}}));
    EXPECT_EQ(record.fields[0].caption, "\xc2\xed\xe5\xf8\xed\xe8\xe9 \xe2\xe8\xe4:");
    // Type 4 shows as item 2 of field 10006 with its check set. The items count from 0 and skip
    // type 3, so types 1, 2, 4 and 5 are items 0, 1, 2 and 3. The alignment lists 10004 and 10005
    // count from 1 instead: alignment 0 shows as 1.
    const struct {
        int32_t id, property;
        std::string value;
    } values[] = {{10000, 0, "1"},  {10002, 0, "shown"}, {10002, 6, "72"},
                  {10002, 8, "1"},  {10006, 0, "2"},     {10006, 2, "1"},
                  {10004, 0, "1"},  {10005, 0, "1"},     {10003, 0, "Sans,10,400,0"},
                  {10008, 0, "0"},  {10008, 2, "0"},     {10010, 4, "0"},
                  {10010, 5, "50"}, {10010, 3, "1"}};
    for (const auto& v : values)
        EXPECT_EQ(host::FormText(form, v.id, v.property), v.value) << v.id << "." << v.property;
    const std::string programItems = host::FormText(form, 10006, FORM_PROPERTY_ITEMS);
    // Items are joined by line breaks with none after the last, so 3 breaks mean 4 items.
    EXPECT_EQ(std::count(programItems.begin(), programItems.end(), '\n'), 3) << "four items with the program";

    const KivHandle plain = NewForm();
    // Type 3 still turns the main switch on, since only type 0 is off. What it lacks is an
    // addition, so the list falls back to item 0 with a clear check.
    Z91_AddAppearanceTab(Handle(), plain, 3, nullptr, 2, false);
    EXPECT_EQ(host::FormText(plain, 10000, FORM_PROPERTY_VALUE), "1");
    EXPECT_EQ(host::FormText(plain, 10006, FORM_PROPERTY_VALUE), "0");
    EXPECT_EQ(host::FormText(plain, 10006, FORM_PROPERTY_CHECK), "0") << "type 3 adds nothing: the check is clear";
    const std::string items = host::FormText(plain, 10006, FORM_PROPERTY_ITEMS);
    EXPECT_EQ(std::count(items.begin(), items.end(), '\n'), 1) << "two items without the program";
}

TEST_F(AppearanceTest, AddThenReadRoundTripsEveryType) {
    for (const int32_t type : {0, 1, 2, 3, 4, 5, 7}) {
        // Set again on every pass, because the read of the previous pass wrote into the same
        // block.
        block_->textRect.horzAlign = 2;
        block_->textRect.vertAlign = 1;
        block_->textRect.frameOn = 1;
        block_->textRect.frameWidth = 4;
        block_->textRect.frameColor = 0xff;
        block_->textRect.fillOn = 0;
        block_->textRect.fillColor = 0xabcdef;
        block_->rectText = "before";
        const KivHandle form = NewForm();
        Z91_AddAppearanceTab(Handle(), form, type, "txt", 3, true);
        // No type has this value, so a read that failed to store one would show.
        int32_t readType = -99;
        Z91_String text;
        Z91_ReadAppearanceTab(Handle(), form, &readType, &text, "f", "p");
        // The form can only say that nothing is added, so type 7 comes back as 3, the plain form
        // of the same composition.
        EXPECT_EQ(readType, type == 7 ? 3 : type) << type;
        EXPECT_STREQ(text.Text(), "txt") << type;
        if (type == 0) {
            EXPECT_EQ(RectText(), "before") << "the switch off leaves the block alone";
            continue;
        }
        // Composed from the type read back and not from the one put in. The composition rules have
        // their own test; this only ties the tab to them.
        Z91_String expected;
        Z91_ComposeBlockText(&expected, readType, "txt", "f", "p");
        EXPECT_EQ(RectText(), expected.Text()) << type;
        EXPECT_EQ(block_->textRect.horzAlign, 2) << type;
        EXPECT_EQ(block_->textRect.vertAlign, 1) << type;
        EXPECT_EQ(block_->textRect.frameOn, 1) << type;
        EXPECT_EQ(block_->textRect.frameWidth, 4) << type;
        EXPECT_EQ(block_->textRect.frameColor, 0xff) << type;
        EXPECT_EQ(block_->textRect.fillOn, 0) << type;
        EXPECT_EQ(block_->textRect.fillColor, 0xabcdef) << type;
        EXPECT_EQ(block_->textRect.textFlag, 1) << type;
        EXPECT_EQ(block_->textRect.frameFlag, 1) << type;
        EXPECT_STREQ(block_->font.faceName, "Sans") << type;
    }
}

TEST_F(AppearanceTest, ReadingTakesTheEditedFieldsAndLeavesTheBlockAloneWhenSwitchedOff) {
    const KivHandle form = NewForm();
    Z91_AddAppearanceTab(Handle(), form, 1, "old", 3, true);
    kivSetObjectStr(form, 10002, FORM_PROPERTY_VALUE, "edited");
    // The list counts from 1, so its third item becomes horizontal alignment 2 below.
    kivSetObjectInt(form, 10004, FORM_PROPERTY_VALUE, 3);
    kivSetObjectInt(form, 10008, FORM_PROPERTY_CHECK, 1);
    kivSetObjectStr(form, 10003, FORM_PROPERTY_VALUE, "Mono,12,700,1");
    // Item 1 with the check still set from type 1 is type 2.
    kivSetObjectInt(form, 10006, FORM_PROPERTY_VALUE, 1);
    int32_t type = 0;
    Z91_String text;
    Z91_ReadAppearanceTab(Handle(), form, &type, &text, "", "p");
    EXPECT_EQ(type, 2);
    EXPECT_EQ(RectText(), "edited") << "an empty function name adds nothing, but keeps the type";
    EXPECT_EQ(block_->textRect.horzAlign, 2);
    EXPECT_EQ(block_->textRect.fillOn, 1);
    EXPECT_STREQ(block_->font.faceName, "Mono");
    EXPECT_EQ(block_->font.height, 12);
    EXPECT_EQ(block_->font.weight, 700);

    const std::vector<int32_t> before = RectFields();
    // With the main switch off, the type and text are still handed back to the caller, but nothing
    // reaches the block. The text and font get new values here so that a write would be noticed.
    kivSetObjectInt(form, 10000, FORM_PROPERTY_VALUE, 0);
    kivSetObjectStr(form, 10002, FORM_PROPERTY_VALUE, "off");
    kivSetObjectStr(form, 10003, FORM_PROPERTY_VALUE, "Other,8,400,0");
    Z91_ReadAppearanceTab(Handle(), form, &type, &text, "f", "p");
    EXPECT_EQ(type, 0);
    EXPECT_STREQ(text.Text(), "off");
    EXPECT_EQ(RectText(), "edited");
    EXPECT_STREQ(block_->font.faceName, "Mono");
    EXPECT_EQ(RectFields(), before);
}

TEST_F(AppearanceTest, TheTwoSwitchesEnableTheFields) {
    // No tab is added: the host keeps properties by field id, so the switches can be set on a bare
    // form.
    const KivHandle form = NewForm();
    const struct {
        int32_t on, frame;
        // The width field needs both switches, the others only the main one. The frame field 10009
        // must not depend on its own check, or a frame once switched off could not be switched on
        // again.
        std::string others, width;
    } cases[] = {{1, 1, "1", "1"}, {1, 0, "1", "0"}, {0, 1, "0", "0"}, {0, 0, "0", "0"}};
    for (const auto& c : cases) {
        kivSetObjectInt(form, 10000, FORM_PROPERTY_VALUE, c.on);
        kivSetObjectInt(form, 10009, FORM_PROPERTY_CHECK, c.frame);
        Z91_EnableAppearanceControls(form);
        for (const int32_t id : {10002, 10006, 10004, 10005, 10003, 10008, 10009})
            EXPECT_EQ(host::FormText(form, id, FORM_PROPERTY_ENABLED), c.others) << id << " " << c.on << c.frame;
        EXPECT_EQ(host::FormText(form, 10010, FORM_PROPERTY_ENABLED), c.width) << c.on << c.frame;
    }
}

TEST_F(AppearanceTest, CaptionsComeFromTheLanguageWhereItHasThem) {
    // Has to come before the tab is added, since the captions are looked up at that moment. It is
    // an assertion because without the language every caption would be the fallback.
    ASSERT_TRUE(host::SetLanguage("Test", Z91_TEST_LANGUAGES));
    const KivHandle form = NewForm();
    Z91_AddAppearanceTab(Handle(), form, 1, nullptr, 3, true);
    const host::FormRecord& record = host::Forms().back();
    ASSERT_EQ(record.tabs.size(), 1u);
    EXPECT_EQ(record.tabs[0].second, "Appearance");
    EXPECT_EQ(host::FormText(form, 10004, FORM_PROPERTY_ITEMS), "Left\nCentre\nRight");
    EXPECT_EQ(record.fields[0].caption, "\xc2\xed\xe5\xf8\xed\xe8\xe9 \xe2\xe8\xe4:") << "a key it lacks: the fallback";
    EXPECT_EQ(host::LiveLanguageModules(), 0u) << "the caption module is deleted again";
}

}  // namespace
