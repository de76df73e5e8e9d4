// The little of the model-text format that a plug-in reads itself: whether two function texts are
// the same, and which variable declarations and function lines a text has.
#pragma once

#include <cstdint>

#include "support/strings/Z91StringArray.h"

// 1 when both texts are null, or both are non-null and agree up to their order lists.
int32_t Z91_SameFunctionText(const char* a, const char* b);
// Variable lines ("V"/"S", cut after the type word) and all other lines before the order list.
void Z91_SplitModelText(const char* text, Z91_StringArray* variables, Z91_StringArray* others);
// 1 when b lacks a variable or any function line of a; the order of variables and their default
// values do not matter.
int32_t Z91_ModelStructureDiffers(const char* a, const char* b);
int32_t Z91_ModelArraysDiffer(const Z91_StringArray* a, const Z91_StringArray* b);
int32_t Z91_ModelArrayDiffersFromTexts(const Z91_StringArray* a, const char* const* texts, int32_t n);
