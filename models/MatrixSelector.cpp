#include "models/MatrixSelector.h"

namespace {
constexpr const char* Names[] = {"Start", "Ready", "X", "Selector", "Y", "Z"};
}

void MatrixSelector::BindVariables(void* varArea) {
    ::BindVariables<Signature>(varArea, Names, Start, Ready, X, Selector, Y, Z);
}

void MatrixSelector::CalcStep(void* /*extra*/) {
    // Copied in every step, with or without data: Z always mirrors the selected input.
    if (Selector.Get() == 0) {
        Z.Assign(X);
    } else {
        Z.Assign(Y);
    }
}
