// The names under which the calculators register their five cross-block functions; the digit of
// a function holder (kivbcppFunction<n>G/L) is the position here.
#pragma once

inline constexpr int CrossBlockFunctionCount = 5;
inline constexpr const char* CrossBlockFunctionNames[CrossBlockFunctionCount] = {
    "QEV.Z91.UserFuncTransfer.IsFuncSource",       "QEV.Z91.UserFuncTransfer.AcceptFunction",
    "QEV.Z91.UserFuncTransfer.AcceptParameter",    "QEV.Z91.UserFuncTransfer.IsParameterTransferredWithFunc",
    "QEV.Z91.UserFuncTransfer.CheckParamTransfer",
};

// The host-wide integer from which every transfer id is drawn; a host may give none.
inline constexpr char TransferIdCounterName[] = "QEV.Z91.UserFuncTransfer.ParamTransferId";
