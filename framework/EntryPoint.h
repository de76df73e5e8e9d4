// The entry-point skeleton that every model's kivbcppBlockEntryPoint follows, for both
// generations. A model supplies:
//   static constexpr char Signature[]        its variable signature      } both from its variable
//   void BindVariables(void* varArea)       points all its accessors at  } table, through
//                                           the block's variables        } ModelVariables.inc
//   explicit Model(BlockRecord*)            built on BLOCK_EVENT_INIT, destroyed on clean-up
//   void CalcStep(void* extra)              one calculation step
// and, for the calculators, optionally:
//   void PostInit()                         right after a successful construction
//   void RegisterTransferParams()           after a matching variable check
//   int32_t HandleFunctionCall(int n, void* data, int32_t result)   cross-block function n
//   int32_t HandleEvent(uint32_t event, BlockRecord*, void* extra, int32_t result)   other events
//   void WriteSetupParameters()             on BLOCK_EVENT_SAVE_TEXT, before the binding
// The skeleton binds before every handler that uses the variables; models never bind themselves.
#pragma once

#include <cstring>
#include <new>

#include "abi/BlockAbi.h"
#include "framework/FunctionHolders.h"
#include "framework/Generation.h"
#include "framework/ServiceTable.h"
#include "platform/FloatControl.h"

#define KIVBCPP_EXPORT extern "C" __attribute__((visibility("default")))

namespace skeleton {

inline bool SignatureMatches(const void* text, const char* signature) {
    return text != nullptr && std::strcmp(static_cast<const char*>(text), signature) == 0;
}

// The one way an event binds. The offsets are fixed, so accessors that already point into the
// record's area need nothing: binding them again would cost about as much as a small model's
// whole step. An area the host moved is bound afresh, every variable of the model.
template <class Model>
void Bind(Model& object, const BlockRecord* record) {
    if constexpr (requires { object.boundArea_; }) {
        if (object.boundArea_ == record->varArea) return;
    }
    object.BindVariables(record->varArea);
}

template <class Model>
int32_t Dispatch(uint32_t event, BlockRecord* record, void* extra) {
    // A plug-in that could not bind every service must never reach a null slot: until it is
    // bound it only tells the host whether the block's structure is its own.
    if (!AllServicesBound) {
        if (event == BLOCK_EVENT_CHECK_VARIABLES && !SignatureMatches(extra, Model::Signature))
            return BLOCK_RESULT_MISMATCH;
        return BLOCK_RESULT_NONE;
    }

    auto* object = static_cast<Model*>(record->modelObject);
    int32_t result = BLOCK_RESULT_NONE;
    switch (event) {
        case BLOCK_EVENT_INIT:
            if constexpr (!OlderGeneration) record->flags |= BLOCK_FLAG_BIT24;
            // A second initialisation starts the block afresh; the object it had would be lost.
            delete object;
            // A constructor that throws must leave no stale object behind.
            record->modelObject = nullptr;
            object = new (std::nothrow) Model(record);
            record->modelObject = object;
            if constexpr (requires(Model & m) { m.PostInit(); }) {
                if (object != nullptr) object->PostInit();
            }
            return result;

        case BLOCK_EVENT_CLEANUP:
            delete object;
            // A later event of this block must not reach the destroyed object.
            record->modelObject = nullptr;
            return result;

        case BLOCK_EVENT_CHECK_VARIABLES:
            if (!SignatureMatches(extra, Model::Signature)) return BLOCK_RESULT_MISMATCH;
            if constexpr (requires(Model & m) { m.RegisterTransferParams(); }) {
                if (object != nullptr) {
                    Bind(*object, record);
                    object->RegisterTransferParams();
                }
            }
            return result;

        case BLOCK_EVENT_CALCULATE:
            if (object == nullptr) return result;
            Bind(*object, record);
            object->CalcStep(extra);
            return result;

        case BLOCK_EVENT_FUNCTION_CALL:
            if constexpr (requires(Model & m, void* p) { m.HandleFunctionCall(0, p, result); }) {
                const auto* call = static_cast<const FunctionCallRecord*>(extra);
                if (object == nullptr || call == nullptr) return result;
                for (int n = 0; n < CrossBlockFunctionCount; ++n) {
                    const kivbcppFunction* holder = GlobalFunction(n);
                    if (holder != nullptr && holder->id == call->functionId) {
                        Bind(*object, record);
                        return object->HandleFunctionCall(n, call->data, result);
                    }
                }
            }
            return result;

        default:
            if constexpr (requires(Model & m, BlockRecord * r, void* p) { m.HandleEvent(event, r, p, result); }) {
                if (object == nullptr) return result;
                // The settings are model fields only: they are written before the variables are
                // bound.
                if constexpr (requires(Model & m) { m.WriteSetupParameters(); }) {
                    if (event == BLOCK_EVENT_SAVE_TEXT) object->WriteSetupParameters();
                }
                Bind(*object, record);
                result = object->HandleEvent(event, record, extra, result);
            }
            return result;
    }
}

}  // namespace skeleton

// No exception may unwind into the host, which is not built to pass one through: whatever a
// model throws ends the event with "none", as if the model had nothing to say.
template <class Model>
int32_t RunBlockEntryPoint(uint32_t event, BlockRecord* record, void* extra) noexcept {
    if (record == nullptr) return BLOCK_RESULT_NONE;
    try {
        if constexpr (OlderGeneration) {
            platform::MaskedFloatScope masked;
            return skeleton::Dispatch<Model>(event, record, extra);
        } else {
            return skeleton::Dispatch<Model>(event, record, extra);
        }
    } catch (...) {
        return BLOCK_RESULT_NONE;
    }
}

// Defines the plug-in's one export for Model.
#define KIVBCPP_BLOCK_ENTRY_POINT(Model)                                                              \
    KIVBCPP_EXPORT int32_t kivbcppBlockEntryPoint(uint32_t event, BlockRecord* record, void* extra) { \
        return RunBlockEntryPoint<Model>(event, record, extra);                                       \
    }
