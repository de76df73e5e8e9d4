// The one export of a calculator deliverable. Built once per deliverable with
// KIVBCPP_INSTANCE_HEADER (its Instance.h), KIVBCPP_INSTANCE (its namespace) and
// KIVBCPP_MODEL_FILE_NAME (the default model file the build writes beside the library) defined.
#include KIVBCPP_INSTANCE_HEADER

// The block description names the model file the build writes; the block's static variable names
// the instance's: they must be the same file.
static_assert(calculatorinstance::SameName(KIVBCPP_INSTANCE::Instance.modelFileName, KIVBCPP_MODEL_FILE_NAME));

KIVBCPP_BLOCK_ENTRY_POINT(KIVBCPP_INSTANCE::Plugin)
