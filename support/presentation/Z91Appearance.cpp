/*
 * Composes the text a block shows in its rectangle, writes it to the host, and runs the setup tab
 * that edits it. Both functions that write start from the host's present record, so fields they
 * don't set go back as they were read. The tab splits the type in two: a switch for zero or not,
 * and a checked list for what is joined to the text. Adding and reading the tab must use the same
 * mapping. The form holds the state between the calls, so the tab has to be added before it is
 * read or its controls are enabled.
 */
#include "support/presentation/Z91Appearance.h"

#include <cstring>
#include <initializer_list>

#include "abi/BlockTextRecords.h"
#include "abi/HostMeanings.h"
#include "framework/ServiceTable.h"
#include "support/presentation/Z91Language.h"
#include "support/tool/Z91Tool.h"

namespace {

constexpr const char* Group = "OlvexBlockAppearance";

constexpr const char* TabCaption = "\xc2\xed\xe5\xf8\xed\xe8\xe9 \xe2\xe8\xe4 \xe1\xeb\xee\xea\xe0";
constexpr const char* TypeCaption = "\xc2\xed\xe5\xf8\xed\xe8\xe9 \xe2\xe8\xe4:";
// Entry 0 stands for type 0 and entry 1 for the types above it, so the order of the two entries is
// fixed by the tests on this field's value.
constexpr const char* TypeItems =
    "\xe7\xe0\xe4\xe0\xe5\xf2\xf1\xff \xe2 \xee\xe1\xf9\xe8\xf5 \xef\xe0\xf0\xe0\xec\xe5\xf2\xf0\xe0\xf5 "
    "\xe1\xeb\xee\xea\xe0\n\xef\xf0\xff\xec\xee\xf3\xe3\xee\xeb\xfc\xed\xe8\xea \xf1 \xf2\xe5\xea\xf1\xf2\xee\xec";
constexpr const char* TextCaption = "\xd2\xe5\xea\xf1\xf2:";
constexpr const char* AddCaption = "\xc4\xee\xe1\xe0\xe2\xe8\xf2\xfc:";
// The position of an entry is the value the form stores, and two switches below translate it: 0 to
// 3 are types 1, 2, 4 and 5. The shorter list repeats the first two entries, so 0 and 1 mean the
// same in both.
constexpr const char* AddItemsWithProgram =
    "\xcd\xe0\xe7\xe2\xe0\xed\xe8\xe5 \xf4\xf3\xed\xea\xf6\xe8\xe8 \xef\xe5\xf0\xe5\xe4 \xf2\xe5\xea\xf1\xf2\xee\xec\n"
    "\xcd\xe0\xe7\xe2\xe0\xed\xe8\xe5 \xf4\xf3\xed\xea\xf6\xe8\xe8 \xef\xee\xf1\xeb\xe5 \xf2\xe5\xea\xf1\xf2\xe0\n"
    "\xc2\xf1\xfe \xef\xf0\xee\xe3\xf0\xe0\xec\xec\xf3 \xef\xe5\xf0\xe5\xe4 \xf2\xe5\xea\xf1\xf2\xee\xec\n"
    "\xc2\xf1\xfe \xef\xf0\xee\xe3\xf0\xe0\xec\xec\xf3 \xef\xee\xf1\xeb\xe5 \xf2\xe5\xea\xf1\xf2\xe0";
constexpr const char* AddItems =
    "\xcd\xe0\xe7\xe2\xe0\xed\xe8\xe5 \xf4\xf3\xed\xea\xf6\xe8\xe8 \xef\xe5\xf0\xe5\xe4 \xf2\xe5\xea\xf1\xf2\xee\xec\n"
    "\xcd\xe0\xe7\xe2\xe0\xed\xe8\xe5 \xf4\xf3\xed\xea\xf6\xe8\xe8 \xef\xee\xf1\xeb\xe5 \xf2\xe5\xea\xf1\xf2\xe0";
constexpr const char* HorzCaption =
    "\xc2\xfb\xf0\xe0\xe2\xed\xe8\xe2\xe0\xed\xe8\xe5 \xef\xee \xe3\xee\xf0\xe8\xe7\xee\xed\xf2\xe0\xeb\xe8:";
// Positions 0, 1 and 2 are the alignment values -1, 0 and 1, so reordering the entries would
// change what is written to the block. The vertical list follows the same rule.
constexpr const char* HorzItems = "\xd1\xeb\xe5\xe2\xe0\n\xcf\xee \xf6\xe5\xed\xf2\xf0\xf3\n\xd1\xef\xf0\xe0\xe2\xe0";
constexpr const char* VertCaption =
    "\xc2\xfb\xf0\xe0\xe2\xed\xe8\xe2\xe0\xed\xe8\xe5 \xef\xee \xe2\xe5\xf0\xf2\xe8\xea\xe0\xeb\xe8:";
constexpr const char* VertItems = "\xd1\xe2\xe5\xf0\xf5\xf3\n\xcf\xee \xf6\xe5\xed\xf2\xf0\xf3\n\xd1\xed\xe8\xe7\xf3";
constexpr const char* FontCaption = "\xd8\xf0\xe8\xf4\xf2:";
constexpr const char* FillCaption = "\xd4\xee\xed \xef\xf0\xff\xec\xee\xf3\xe3\xee\xeb\xfc\xed\xe8\xea\xe0:";
constexpr const char* FrameCaption = "\xd0\xe0\xec\xea\xe0 \xef\xf0\xff\xec\xee\xf3\xe3\xee\xeb\xfc\xed\xe8\xea\xe0:";
constexpr const char* WidthCaption = "\xd2\xee\xeb\xf9\xe8\xed\xe0 \xf0\xe0\xec\xea\xe8:";

bool IsBlank(const char* text) {
    if (text == nullptr) return true;
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
    return true;
}

void Append(Z91_String* out, const char* tail) {
    if (tail != nullptr && *tail != '\0') KIV(kivAddToDynStr)(&out->text, tail, 1);
}

// The line feed goes in only when both parts show something: "Gain" and "y=x" give two lines,
// while an empty first part gives just "y=x". The second part must not point into out, because the
// assignment releases the old text before the second part is read.
void Join(Z91_String* out, const char* first, const char* second) {
    out->Assign(first);
    if (!IsBlank(first) && !IsBlank(second)) Append(out, "\n");
    Append(out, second);
}

// The rectangle and font of the block as the host has them; false when the host has none, and
// the records then hold only their sizes.
bool ReadRect(KivHandle block, BlockTextRectParams* params, BlockFontRecord* font) {
    std::memset(params, 0, sizeof *params);
    // The size is set after the clearing, which would wipe it.
    params->size = sizeof *params;
    if (font != nullptr) {
        std::memset(font, 0, sizeof *font);
        font->size = sizeof *font;
    }
    return KIV(kivGetBlockTextRectParams)(block, params, font) != 0;
}

// The caption is looked up in the group loaded last, so LoadGroup has to run before the first
// field is added.
void AddField(const Z91_HelperLanguage& captions, KivHandle form, int32_t tab, int32_t id, int32_t kind,
              const char* key, const char* caption, int32_t width) {
    KIV(kivFORMAddEdit)(form, tab, id, kind, captions.CaptionText(key, caption), width);
}

void SetItems(const Z91_HelperLanguage& captions, KivHandle form, int32_t id, const char* key, const char* items) {
    KIV(kivSetObjectStr)(form, id, FORM_PROPERTY_ITEMS, captions.CaptionList(key, items));
}

}  // namespace

// The type decides both what is joined to the appearance text and which comes first. The source
// texts must not belong to out, since it is overwritten before the second one is appended.
void Z91_ComposeBlockText(Z91_String* out, int32_t type, const char* appearanceText, const char* functionName,
                          const char* programText) {
    switch (type) {
        case AppearanceNameThenText:
            Join(out, functionName, appearanceText);
            break;
        case AppearanceTextThenName:
            Join(out, appearanceText, functionName);
            break;
        case AppearanceProgramThenText:
            Join(out, programText, appearanceText);
            break;
        case AppearanceTextThenProgram:
            Join(out, appearanceText, programText);
            break;
        default:
            out->Assign(appearanceText);
            break;
    }
}

void Z91_ApplyBlockText(KivHandle block, int32_t type, const char* appearanceText, const char* functionName,
                        bool checkFirst, const char* programText) {
    if (block == 0 || type == AppearanceFromBlockParams) return;
    if (checkFirst && Z91_ToolProbe() == 0) return;
    BlockTextRectParams params;
    // The record read here carries alignment, colours and frame through to the write below, which
    // changes the text alone. Without a record from the host nothing is written.
    if (!ReadRect(block, &params, nullptr)) return;
    // This covers the program types as well: with no function name, types 4 and 5 drop the program
    // text even when it is given.
    if (functionName == nullptr || *functionName == '\0') type = AppearanceTextOnly;
    Z91_String text;
    Z91_ComposeBlockText(&text, type, appearanceText, functionName, programText);
    // An equal text ends the call before the host is asked to write, so repeated calls with
    // checkFirst don't set the same rectangle again.
    if (checkFirst && params.text != nullptr && std::strcmp(params.text, text.Text()) == 0) return;
    // The record only borrows the composed text, so the string must stay alive until the host call
    // below has returned.
    params.text = text.Text();
    KIV(kivSetBlockTextRectParams)(block, &params, nullptr, 1);
}

// Fills the form from three sources: the type and text passed in, the block's rectangle and font
// as the host has them, and captions from the language group. The field ids used here are the ones
// the reading and enabling functions ask for later.
void Z91_AddAppearanceTab(KivHandle block, KivHandle form, int32_t type, const char* appearanceText, int32_t tabId,
                          bool programItems) {
    Z91_HelperLanguage captions;
    // One load serves all the captions and lists of the tab. Another load on this object would end
    // the validity of the texts it has lent.
    captions.LoadGroup(Group);
    BlockTextRectParams params;
    BlockFontRecord font;
    const bool known = ReadRect(block, &params, &font);
    KIV(kivFORMAddTab)(form, tabId, captions.CaptionText("Tab_BlockAppearance", TabCaption));

    AddField(captions, form, tabId, FieldAppearanceType, 258, "CB_AppearanceType", TypeCaption, 300);
    SetItems(captions, form, FieldAppearanceType, "CB_AppearanceType", TypeItems);
    // Types 1 to 5 all turn the switch on; which of them it is shows only in the list of added
    // texts further down.
    KIV(kivSetObjectInt)(form, FieldAppearanceType, FORM_PROPERTY_VALUE, type > 0 ? 1 : 0);

    AddField(captions, form, tabId, FieldAppearanceText, 10, "E_Text", TextCaption, 80);
    if (appearanceText != nullptr) KIV(kivSetObjectStr)(form, FieldAppearanceText, FORM_PROPERTY_VALUE, appearanceText);
    KIV(kivSetObjectInt)(form, FieldAppearanceText, FORM_PROPERTY_HEIGHT, 72);
    KIV(kivSetObjectInt)(form, FieldAppearanceText, FORM_PROPERTY_MULTI_LINE, 1);

    AddField(captions, form, tabId, FieldAddToText, 514, "CB_AddToText", AddCaption, 300);
    // The two lists need keys of their own because their lengths differ, whereas the other lists
    // share the key of their field's caption.
    if (programItems)
        SetItems(captions, form, FieldAddToText, "CB_AddToTextItemsNoBody", AddItemsWithProgram);
    else
        SetItems(captions, form, FieldAddToText, "CB_AddToTextItems", AddItems);
    int32_t item = 0;
    switch (type) {
        case AppearanceNameThenText:
            item = 0;
            break;
        case AppearanceTextThenName:
            item = 1;
            break;
        case AppearanceProgramThenText:
            item = 2;
            break;
        case AppearanceTextThenProgram:
            item = 3;
            break;
        default:
            // Types without an added text, such as 0 and 3, get -1. It never reaches the form: it
            // becomes position 0 with the check off, while type 2 becomes position 1 with the
            // check on.
            item = -1;
            break;
    }
    KIV(kivSetObjectInt)(form, FieldAddToText, FORM_PROPERTY_VALUE, item < 0 ? 0 : item);
    KIV(kivSetObjectInt)(form, FieldAddToText, FORM_PROPERTY_CHECK, item < 0 ? 0 : 1);

    AddField(captions, form, tabId, FieldHorzAlign, 2, "CB_HorzAlign", HorzCaption, 150);
    SetItems(captions, form, FieldHorzAlign, "CB_HorzAlign", HorzItems);
    // An alignment of -1 is shown as position 0. When the host gave no record the value is the
    // cleared 0, which selects the middle entry.
    KIV(kivSetObjectInt)(form, FieldHorzAlign, FORM_PROPERTY_VALUE, params.horzAlign + 1);

    AddField(captions, form, tabId, FieldVertAlign, 2, "CB_VertAlign", VertCaption, 150);
    SetItems(captions, form, FieldVertAlign, "CB_VertAlign", VertItems);
    KIV(kivSetObjectInt)(form, FieldVertAlign, FORM_PROPERTY_VALUE, params.vertAlign + 1);

    AddField(captions, form, tabId, FieldFont, 273, "L_Font", FontCaption, 0);
    // Without the host's font there is no font text to show: the field stays empty and is not
    // written back.
    char* fontText = known ? KIV(kivStructToFontText)(&font, 0) : nullptr;
    KIV(kivSetObjectStr)(form, FieldFont, FORM_PROPERTY_VALUE, fontText != nullptr ? fontText : "");
    // The font text is released here, so it has to be handed to the form first.
    KIV(kivFree)(fontText);

    AddField(captions, form, tabId, FieldFillColor, 517, "CB_FillColor", FillCaption, 80);
    // Colour and check are stored apart, so a colour is kept in the field even while the fill is
    // off. The frame below works the same way.
    KIV(kivSetObjectInt)(form, FieldFillColor, FORM_PROPERTY_VALUE, params.fillColor);
    KIV(kivSetObjectInt)(form, FieldFillColor, FORM_PROPERTY_CHECK, params.fillOn);

    AddField(captions, form, tabId, FieldFrameColor, 517, "CB_FrameColor", FrameCaption, 80);
    KIV(kivSetObjectInt)(form, FieldFrameColor, FORM_PROPERTY_VALUE, params.frameColor);
    KIV(kivSetObjectInt)(form, FieldFrameColor, FORM_PROPERTY_CHECK, params.frameOn);

    AddField(captions, form, tabId, FieldFrameWidth, 8, "CB_FrameWidth", WidthCaption, 50);
    KIV(kivSetObjectInt)(form, FieldFrameWidth, FORM_PROPERTY_VALUE, params.frameWidth);
    KIV(kivSetObjectInt)(form, FieldFrameWidth, FORM_PROPERTY_MINIMUM, 0);
    // The width is limited to 0 to 50 by the form; the reading function takes the value without
    // testing it again.
    KIV(kivSetObjectInt)(form, FieldFrameWidth, FORM_PROPERTY_MAXIMUM, 50);
    KIV(kivSetObjectInt)(form, FieldFrameWidth, FORM_PROPERTY_LIMITS_ON, 1);
}

void Z91_ReadAppearanceTab(KivHandle block, KivHandle form, int32_t* type, Z91_String* appearanceText,
                           const char* functionName, const char* programText) {
    BlockTextRectParams params;
    BlockFontRecord font;
    // Reading the present record first keeps whatever the tab has no field for; only the members
    // assigned below change.
    bool fontKnown = ReadRect(block, &params, &font);
    // The text is copied before the switch is tested, so it survives turning the switch off. The
    // function name and program text must not point into this string, as its old contents are
    // released here.
    appearanceText->Assign(KIV(kivGetObjectStr)(form, FieldAppearanceText, FORM_PROPERTY_VALUE));
    if (KIV(kivGetObjectInt)(form, FieldAppearanceType, FORM_PROPERTY_VALUE) == 0) {
        *type = AppearanceFromBlockParams;
        return;
    }
    *type = AppearanceTextOnly;
    // With the check off the list position is ignored and the type stays 3. With it on, this
    // switch undoes the one that filled the tab: type 5 was shown as position 3 and comes back as
    // 5.
    if (KIV(kivGetObjectInt)(form, FieldAddToText, FORM_PROPERTY_CHECK) != 0) {
        switch (KIV(kivGetObjectInt)(form, FieldAddToText, FORM_PROPERTY_VALUE)) {
            case 0:
                *type = AppearanceNameThenText;
                break;
            case 1:
                *type = AppearanceTextThenName;
                break;
            case 2:
                *type = AppearanceProgramThenText;
                break;
            case 3:
                *type = AppearanceTextThenProgram;
                break;
            // A position outside 0 to 3 leaves the text alone as the type.
            default:
                break;
        }
    }
    params.frameOn = KIV(kivGetObjectInt)(form, FieldFrameColor, FORM_PROPERTY_CHECK) != 0 ? 1 : 0;
    params.frameColor = KIV(kivGetObjectInt)(form, FieldFrameColor, FORM_PROPERTY_VALUE);
    params.fillColor = KIV(kivGetObjectInt)(form, FieldFillColor, FORM_PROPERTY_VALUE);
    // Takes off the one added for display, so position 2 is written as 1.
    params.horzAlign = KIV(kivGetObjectInt)(form, FieldHorzAlign, FORM_PROPERTY_VALUE) - 1;
    params.vertAlign = KIV(kivGetObjectInt)(form, FieldVertAlign, FORM_PROPERTY_VALUE) - 1;
    params.fillOn = KIV(kivGetObjectInt)(form, FieldFillColor, FORM_PROPERTY_CHECK) != 0 ? 1 : 0;
    params.frameWidth = KIV(kivGetObjectInt)(form, FieldFrameWidth, FORM_PROPERTY_VALUE);
    // Both flags are set whatever the host reported before, unlike in Z91_ApplyBlockText, which
    // passes them on as read.
    params.textFlag = 1;
    params.frameFlag = 1;
    const char* fontText = KIV(kivGetObjectStr)(form, FieldFont, FORM_PROPERTY_VALUE);
    // An empty or rejected font text leaves fontKnown as the first read set it. If that read
    // failed too, the host gets a null font instead of a record with nothing in it but its size.
    if (fontText != nullptr && *fontText != '\0' && KIV(kivFontTextToStruct)(fontText, 0, &font) != 0) fontKnown = true;
    Z91_String text;
    Z91_ComposeBlockText(&text, *type, appearanceText->Text(), functionName, programText);
    params.text = text.Text();
    KIV(kivSetBlockTextRectParams)(block, &params, fontKnown ? &font : nullptr, 1);
}

// Works from the form's present values, so it has to run again after the switch or the frame's
// check changes.
void Z91_EnableAppearanceControls(KivHandle form) {
    const int32_t on = KIV(kivGetObjectInt)(form, FieldAppearanceType, FORM_PROPERTY_VALUE) != 0 ? 1 : 0;
    const int32_t frame = KIV(kivGetObjectInt)(form, FieldFrameColor, FORM_PROPERTY_CHECK) != 0 ? 1 : 0;
    // The type switch itself is left out of the list; once disabled it could not be used to turn
    // the tab on again.
    for (const int32_t id : {FieldAppearanceText, FieldAddToText, FieldHorzAlign, FieldVertAlign, FieldFont,
                             FieldFillColor, FieldFrameColor})
        KIV(kivSetObjectInt)(form, id, FORM_PROPERTY_ENABLED, on);
    // The width depends on two settings: with the switch on and the frame unchecked it stays
    // disabled while the other fields are enabled.
    KIV(kivSetObjectInt)(form, FieldFrameWidth, FORM_PROPERTY_ENABLED, on != 0 && frame != 0 ? 1 : 0);
}
