// The one export of a calculator deliverable. Built once per deliverable with
// KIVBCPP_INSTANCE_HEADER (its Instance.h) and KIVBCPP_INSTANCE (its namespace) defined.
#include KIVBCPP_INSTANCE_HEADER

KIVBCPP_BLOCK_ENTRY_POINT(KIVBCPP_INSTANCE::Plugin)
