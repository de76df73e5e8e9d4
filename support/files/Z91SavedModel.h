// The copy of a block's model file saved with the block, the family's help files, and showing a
// block in its system's window.
#pragma once

#include <cstdint>

#include "abi/BlockAbi.h"

// Help files, relative to the host's help folder, and their topics' cache values: 0 not looked up
// yet, 1 missing, 2 present. One pair per plug-in, shared by all its blocks.
extern const char* const HelpFileName;
extern const char* const SamplesFileName;
extern int32_t HelpFileCache;
extern int32_t SamplesFileCache;

// Appends "z91_model" with the model file's whole text to the text being saved, when the host is
// saving (or force is set) and the file has a text. A model file that is there but cannot be read
// is reported through the host.
void Z91_SaveModelCopy(KivHandle block, int32_t force);
// What both calculators do after writing their setup text: the copy, for a save that keeps one.
void AfterSave(const BlockRecord* record);
// Reads the saved copy from the rest of a loaded text (the last "z91_model" entry counts) and,
// when it differs from the model file, rewrites the file from it in one piece, without a backup
// (the copy is no change of the user's), and asks for a rebuild (unless the host loads without
// one). 0 only when the copy had to be written and could not be: nothing is rebuilt then, and the
// caller tells the user.
int32_t Z91_LoadModelCopy(KivHandle block, const char* text);

// 1 when the file exists; cache (may be null) answers without the disk once it is set.
int32_t Z91_HelpFileExists(const char* relative, int32_t* cache);
// Shows the file at topic through the host when it exists; 1 when it was shown.
int32_t Z91_ShowHelpFile(const char* relative, int32_t* cache, const char* topic);
// Sets (never clears) the help and samples flags of the block for the files that exist.
void SetHelpFileFlags(BlockRecord* record);
// Shows the block in its system's window (selected, when the system is being edited) and, with
// withMessage, tells the user how to return to the setup window.
void Z91_ShowBlock(KivHandle block, int32_t withMessage);
