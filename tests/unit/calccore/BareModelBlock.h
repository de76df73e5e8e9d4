// A calculator's model in the test's own process: a bare host block with a deliverable's variables
// whose events go straight to the model of the test's choosing, so that a test can read and set
// the model object's own fields.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/EntryPoint.h"
#include "host/BlockDescription.h"
#include "host/Host.h"
#include "tests/HostFixture.h"

template <class Model>
class BareModelTest : public HostFixture {
protected:
    void TearDown() override {
        if (block_ != nullptr) Send(BLOCK_EVENT_CLEANUP);
        HostFixture::TearDown();
    }
    // A block with the variables of the plug-in, initialised by the model.
    void CreateBlock(const std::string& plugin) {
        host::Host& host = host::Host::Instance();
        block_ = &host.CreateBareBlock(
            host::ReadBlockDescription(std::string(KIV_PLUGIN_DIR) + "/" + plugin + ".block.toml"), "model");
        Send(BLOCK_EVENT_INIT);
        ASSERT_NE(block_->record.modelObject, nullptr);
    }
    int32_t Send(uint32_t event, void* extra = nullptr) {
        // The test delivers the event itself, so it moves the area as the host would.
        host::Host& host = host::Host::Instance();
        if (host.MovingAreas()) host.MoveArea(*block_);
        return RunBlockEntryPoint<Model>(event, &block_->record, extra);
    }
    Model* ModelObject() const { return static_cast<Model*>(block_->record.modelObject); }
    void CheckStructure() {
        std::string signature = block_->description.Signature();
        ASSERT_EQ(Send(BLOCK_EVENT_CHECK_VARIABLES, signature.data()), BLOCK_RESULT_NONE);
    }

    host::HostBlock* block_ = nullptr;
};
